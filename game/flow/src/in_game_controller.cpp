#include "game/flow/in_game_controller.hpp"

#include <algorithm>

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
engine::StaticEvent<> InGameController::NoLevelToPlay;

std::string InGameController::LevelAssetFor(int playerLevel) const {
    const int n = static_cast<int>(_levelList.size());
    if (n == 0) return {};
    const int index = (playerLevel - 1) % n;  // truncating: the sign of the dividend
    if (index < 0) return {};
    return LevelAssetPrefix + _levelList[static_cast<std::size_t>(index)];
}

void InGameController::Initialize(Action callback) {
    while (!_levelList.empty()) {
        const int playerLevel = PlayerData::Instance().PlayerLevel();
        const std::string asset = LevelAssetFor(playerLevel);
        if (asset.empty()) {
            engine::Log::Error("No level to play at player level " + std::to_string(playerLevel) +
                               ": the index is out of range.");
            return;
        }
        auto* root = engine::Instantiate(asset);  // the registry or the builder has logged why, when null
        auto* level = root != nullptr ? root->GetComponent<LevelBehaviour>() : nullptr;
        if (level != nullptr) {
            _currentLevel = level;
            level->Initialize([this, callback = std::move(callback)] {
                if (auto* panels = VantorNavigation::Nav::Panel())
                    panels->ChangePanel(std::string(GameContentTypes::InGamePanel));
                StartGame();
                if (callback) callback();
            });
            return;
        }
        if (root != nullptr) {
            engine::Log::Error("The level asset " + asset + " has no level component on its root.");
            engine::Destroy(root);
        }
        // The player must not wait behind the fade for a level that will never come.
        const std::string name = asset.substr(std::string(LevelAssetPrefix).size());
        _levelList.erase(std::find(_levelList.begin(), _levelList.end(), name));
        engine::Log::Error("Level " + name + " cannot be built and is left out; " +
                           (_levelList.empty()
                                ? std::string("no level is left.")
                                : "the rotation goes on with the next of " + std::to_string(_levelList.size()) + "."));
    }
    engine::Log::Error("No level can be built: the game cannot go on.");
    NoLevelToPlay.Raise();
}

void InGameController::Dispose() {
    // Whatever the screen did not get to show, the counter shows now.
    LevelOutcomes::ShowCoins();
    auto* level = _currentLevel.Get();
    if (level == nullptr) return;
    level->Dispose();
    engine::Destroy(&level->Owner());
    _currentLevel.Reset();
}

void InGameController::StartGame() {
    _levelCompleted = LevelBehaviour::Completed.Subscribe(this, &InGameController::OnLevelCompleted);
    GameStarted.Raise();
}

void InGameController::OnLevelCompleted(bool isSuccess) {
    EndGame(isSuccess);
    LevelEnded.Raise(isSuccess);
}

void InGameController::EndGame(bool isSuccess) {
    _levelCompleted.Reset();
    VantorUtilities::EnumeratorExtensions::StartCoroutine(EndRoutine(isSuccess));
}

engine::Routine InGameController::EndRoutine(bool isSuccess) {
    co_yield engine::WaitForSeconds{1.0f};
    engine::Log::Record(engine::LogChannel::Info, "GameoverPanel");
    // The outcome was stored when the level completed; the screen shows it.
    const auto& outcome = LevelOutcomes::Last();
    const int coins = outcome ? outcome->coins : engine::Random::Range(100, 200);
    auto params = std::make_shared<GameOverPanelParams>(isSuccess, coins, [isSuccess] {
        if (GameEnded.HasSubscribers()) GameEnded.Raise(isSuccess);
    });
    if (outcome) {
        params->GrantedCoin = outcome->coins;
        params->Level = outcome->level;
        params->League = outcome->league;
    }
    if (auto* panels = VantorNavigation::Nav::Panel()) panels->ChangePanel(params);
}

}  // namespace Hushvale
