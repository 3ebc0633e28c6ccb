#pragma once
// Stand-ins for pieces of the game that other parts of the code base will provide: the game-over
// panel's parameters and the first-level analytics report. Each does the least the game flow relies
// on and logs what it was asked.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "game/actions/tutorials.hpp"
#include "navigation/content_params.hpp"
#include "runtime/singleton_behaviour.hpp"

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

// Whether more than one touch is tracked at a time; the game switches it off at start-up.
struct InputSettings {
    static bool MultiTouchEnabled;
};

}  // namespace Hushvale
