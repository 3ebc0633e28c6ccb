/*
 * Loads the level that fits the player's level and takes the game from its start to its end. Once
 * the level is ready, Initialize opens the in-game panel, starts the game and then tells the
 * caller. The level's completion starts a routine that waits and shows the game over panel, whose
 * action raises GameEnded. Dispose removes the level afterwards.
 */
#include "game/flow/in_game_controller.hpp"

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "game/flow/game_over_panel_params.hpp"
#include "game/flow/player_data.hpp"
#include "navigation/nav.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

engine::StaticEvent<> InGameController::GameStarted;
engine::StaticEvent<bool> InGameController::GameEnded;
engine::StaticEvent<bool> InGameController::LevelEnded;

std::string InGameController::LevelAssetFor(int playerLevel) const {
    const int n = static_cast<int>(_levelList.size());
    if (n == 0) return {};
    // Player levels count from 1 and wrap around the list. With three entries, level 1 gives index
    // 0, level 3 gives 2 and level 4 gives 0 again; level 0 gives -1 and so an empty name.
    const int index = (playerLevel - 1) % n;  // truncating: the sign of the dividend
    if (index < 0) return {};
    return LevelAssetPrefix + _levelList[static_cast<std::size_t>(index)];
}

// On each failure return the callback stays uncalled and GameStarted is not raised.
void InGameController::Initialize(Action callback) {
    const int playerLevel = PlayerData::Instance().PlayerLevel();
    const std::string asset = LevelAssetFor(playerLevel);
    if (asset.empty()) {
        engine::Log::Error("No level to play at player level " + std::to_string(playerLevel) +
                           ": the level list is empty or the index is out of range.");
        return;
    }
    auto* root = engine::Instantiate(asset);
    if (root == nullptr) return;  // the registry has logged which asset is missing
    auto* level = root->GetComponent<LevelBehaviour>();
    if (level == nullptr) {
        engine::Log::Error("The level asset " + asset + " has no level component on its root.");
        engine::Destroy(root);
        return;
    }
    // Stored before the level's Initialize, which can run its callback before returning;
    // GameStarted listeners then already find the level in place.
    _currentLevel = level;
    level->Initialize([this, callback = std::move(callback)] {
        if (auto* panels = VantorNavigation::Nav::Panel())
            panels->ChangePanel(std::string(GameContentTypes::InGamePanel));
        StartGame();
        if (callback) callback();
    });
}

void InGameController::Dispose() {
    auto* level = _currentLevel.Get();
    if (level == nullptr) return;
    level->Dispose();
    engine::Destroy(&level->Owner());
    _currentLevel.Reset();
}

void InGameController::StartGame() {
    // Subscribed before the raise, so a level completed from within a GameStarted handler is still
    // heard.
    _levelCompleted = LevelBehaviour::Completed.Subscribe(this, &InGameController::OnLevelCompleted);
    GameStarted.Raise();
}

void InGameController::OnLevelCompleted(bool isSuccess) {
    // This only starts the timed routine, so LevelEnded goes out before the game over panel
    // appears.
    EndGame(isSuccess);
    LevelEnded.Raise(isSuccess);
}

void InGameController::EndGame(bool isSuccess) {
    // Further completions are ignored until the next StartGame subscribes again.
    _levelCompleted.Reset();
    VantorUtilities::EnumeratorExtensions::StartCoroutine(EndRoutine(isSuccess));
}

engine::Routine InGameController::EndRoutine(bool isSuccess) {
    co_yield engine::WaitForSeconds{1.0f};
    engine::Log::Record(engine::LogChannel::Info, "GameoverPanel");
    const int coins = engine::Random::Range(100, 200);
    // The action captures just the flag and raises a static event, so it does not depend on this
    // controller still being alive.
    auto params = std::make_shared<GameOverPanelParams>(isSuccess, coins, [isSuccess] {
        if (GameEnded.HasSubscribers()) GameEnded.Raise(isSuccess);
    });
    if (auto* panels = VantorNavigation::Nav::Panel()) panels->ChangePanel(params);
}

}  // namespace Hushvale
