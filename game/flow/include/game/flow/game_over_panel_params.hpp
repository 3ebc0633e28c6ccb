#pragma once
// What the game-over panel is opened with: the level's result, the coins it earned and what to do
// once the player has claimed them.
#include <functional>
#include <memory>
#include <optional>

#include "game/flow/level_outcome.hpp"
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
    // Of a decided outcome (LevelOutcomes): the coins already in the balance, so a claim of that much
    // adds nothing; the level that was played, for the message (0: the current player level); the league
    // table's climb to show (absent: the table moves the stored position itself).
    int GrantedCoin = 0;
    int Level = 0;
    std::optional<LeagueMove> League;
};

}  // namespace Hushvale
