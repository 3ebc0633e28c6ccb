/*
 * Runs the endless loop of levels: cover the screen, load a level, uncover it, book the result
 * when the game ends, and load again. OnAwake prepares the callbacks for the covered and the ready
 * moment, then waits for the GM controller before the first load. OnGameEnded closes the loop by
 * calling LoadMiniGame. Changed stats are saved on pause and on quit.
 */
#include "game/flow/game_controller.hpp"

#include "analytics/vor_analytics_controller.hpp"
#include "engine/log.hpp"
#include "engine/ui_input.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_player_progress.hpp"
#include "navigation/nav.hpp"

namespace Hushvale {

engine::StaticEvent<> GameController::InsufficientFundOccured;
engine::StaticEvent<bool> GameController::Initialized;

void GameController::SetIsInitialized(bool value) {
    if (_isInitialized == value) return;
    // Stored before the raise, because the waits in DoAfterInitialized test this flag and not the
    // event's argument. Setting the same value again raises nothing.
    _isInitialized = value;
    Initialized.Raise(value);
}

// The action runs inside this call when the controller is already initialized, so a caller must be
// ready for it before calling.
void GameController::DoAfterInitialized(Action action) {
    if (_isInitialized) {
        if (action) action();
        return;
    }
    engine::Ref<GameController> self(this);
    // A raise for the way back, or one after this controller went, leaves the wait in place.
    Initialized.SubscribeOnce(
        [self](bool) {
            auto* controller = self.Get();
            return controller != nullptr && controller->_isInitialized;
        },
        [action = std::move(action)](bool) {
            if (action) action();
        });
}

void GameController::InsufficientFunds() {
    if (InsufficientFundOccured.HasSubscribers()) InsufficientFundOccured.Raise();
}

void GameController::OnAwake() {
    ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    // One tracked touch only: while a pointer is down the scene's input ignores every other.
    engine::Application::Current().Service<engine::UiInput>().multiTouch = false;
    if (auto* panels = VantorNavigation::Nav::Panel()) panels->Open(std::string(GameContentTypes::LoadingPanel));
    engine::Ref<GameController> self(this);
    // Both callbacks are stored before the wait below, so they exist however soon it calls
    // InitializeGame. They are members because every level load uses them again.
    _onLevelReady = [] {
        if (auto* fade = CrossfadeBehaviour::Instance()) fade->EndTransition(nullptr);
    };
    _onCovered = [self] {
        if (auto* controller = self.Get())
            if (auto* inGame = InGameController::Instance()) inGame->Initialize(controller->_onLevelReady);
    };
    VantorGM::VorGmControllerBase::DoAfterInitialized([self] {
        if (auto* controller = self.Get()) controller->InitializeGame();
    });
}

void GameController::InitializeGame() {
    // Raised ahead of LoadMiniGame, so actions waiting for initialization run before the first
    // level is requested.
    SetIsInitialized(true);
    LoadMiniGame();
}

void GameController::LoadMiniGame() {
    if (auto* fade = CrossfadeBehaviour::Instance()) {
        fade->BeginTransition(_onCovered);
    } else {
        engine::Log::Error("No fade in the scene; the level loads uncovered.");
        _onCovered();
    }
    _gameStarted = InGameController::GameStarted.Subscribe(this, &GameController::OnGameStarted);
    _gameEnded = InGameController::GameEnded.Subscribe(this, &GameController::OnGameEnded);
}

void GameController::OnGameStarted() {
    // Good for one start only; LoadMiniGame subscribes again for the next level.
    _gameStarted.Reset();
    if (auto* progress = VantorGM::VorGm::PlayerProgress()) progress->StartProgress();
}

void GameController::OnGameEnded(bool success) {
    _gameEnded.Reset();
    auto& player = PlayerData::Instance();
    if (!player.FirstLevelCompleted()) {
        VantorAnalytics::VorAnalyticsController::ReportFirstLevelCompleted();
        player.SetFirstLevelCompleted(true);
    }
    if (auto* progress = VantorGM::VorGm::PlayerProgress()) progress->StopProgress(success ? 1 : 0);
    if (success) player.SetPlayerLevel(player.PlayerLevel() + 1);
    // The old level has to go before the next load: InGameController::Initialize overwrites its
    // reference to the current level, and Dispose could then no longer reach the old one.
    if (auto* inGame = InGameController::Instance()) inGame->Dispose();
    if (auto* panels = VantorNavigation::Nav::Panel()) panels->Close();
    LoadMiniGame();
}

void GameController::OnApplicationPause(bool paused) {
    // A paused mobile app can be ended without a quit call, so changes are written on the way into
    // the pause; the way back needs no save.
    if (paused) ZelStats::PlayerStats::SaveDirtyStats();
}

void GameController::OnApplicationQuit() { ZelStats::PlayerStats::SaveDirtyStats(); }

}  // namespace Hushvale
