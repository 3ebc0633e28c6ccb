#pragma once
// What the game-over panel is opened with: the level's result, the coins it earned and what to do
// once the player has claimed them.
#include <functional>
#include <memory>

#include "navigation/content_params.hpp"

namespace Hushvale {

class GameOverPanelParams : public VantorNavigation::PanelParams {
public:
    GameOverPanelParams(bool isSuccess, int earnedCoin, std::function<void()> onCompleted)
        : PanelParams("GameOverPanel"),
          IsSuccess(isSuccess),
          EarnedCoin(earnedCoin),
          OnCompleted(std::move(onCompleted)) {}
    std::shared_ptr<VantorNavigation::PanelParams> CreateShallowCopy() const override {
        return std::make_shared<GameOverPanelParams>(*this);
    }
    bool IsSuccess;
    int EarnedCoin;
    std::function<void()> OnCompleted;
};

}  // namespace Hushvale
