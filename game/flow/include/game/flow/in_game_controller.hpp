#pragma once
// Owns the level being played: creates it for the player level, shows the in-game panel, and when the
// level completes shows the game-over panel with the coins earned.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/routine.hpp"
#include "game/flow/level_behaviour.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class InGameController : public VantorUtilities::SingletonBehaviour<InGameController> {
public:
    using Action = std::function<void()>;
    static constexpr const char* LevelAssetPrefix = "Levels/Level_";

    static engine::StaticEvent<> GameStarted;
    static engine::StaticEvent<bool> GameEnded;
    // The level being played has completed and the end of the game has begun (the game-over panel
    // follows a second later); what still runs for the level, such as a tutorial, stops here.
    static engine::StaticEvent<bool> LevelEnded;

    std::vector<std::string> _levelList;

    const std::vector<std::string>& Levels() const { return _levelList; }
    LevelBehaviour* CurrentLevel() const { return _currentLevel.Get(); }

    // The asset name played at a player level: (level - 1) mod count of the list, truncating.
    // Empty when the list is empty or the index would be negative.
    std::string LevelAssetFor(int playerLevel) const;

    void Initialize(Action callback);
    void Dispose();

protected:
    void OnAwake() override {}

private:
    void StartGame();
    void OnLevelCompleted(bool isSuccess);
    void EndGame(bool isSuccess);
    static engine::Routine EndRoutine(bool isSuccess);

    engine::Ref<LevelBehaviour> _currentLevel;
    engine::Subscription _levelCompleted;  // from the start of a game to its end
};

}  // namespace Hushvale
