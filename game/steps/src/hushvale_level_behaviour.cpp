/*
 * Runs a level from start to finish: Initialize readies the stands and steps, the controller's
 * Completed event leads to Complete, and Complete adds followers to the player data. Update offers
 * key shortcuts, one of which enters the same Complete path without waiting for the steps.
 */
#include "game/steps/hushvale_level_behaviour.hpp"

#include "engine/application.hpp"
#include "engine/keyboard.hpp"
#include "engine/random.hpp"
#include "game/flow/player_data.hpp"

namespace Hushvale {

void HushvaleLevelBehaviour::Initialize(Action onInitialized) {
    _stepController = GetComponent<StepController>();
    _stands = Owner().GetComponentsInChildren<StandBehaviour>();
    LevelBehaviour::Initialize(std::move(onInitialized));
    // Stands are initialized before the steps, so a step that starts can already rely on them.
    for (auto* stand : _stands) stand->Initialize();
    if (auto* steps = _stepController.Get()) {
        steps->Initialize();
    } else {
        engine::Log::Error("The level " + Owner().Name() +
                           " has no step controller on its root; its steps cannot start.");
    }
    _stepCompleted = StepController::Completed.Subscribe(this, &HushvaleLevelBehaviour::OnStepCompleted);
}

void HushvaleLevelBehaviour::Dispose() {
    // Dropped first, so that a Completed raised during the teardown below cannot complete the
    // level.
    _stepCompleted.Reset();
    for (auto* stand : _stands) stand->Dispose();
    if (auto* steps = _stepController.Get()) steps->Dispose();
    LevelBehaviour::Dispose();
}

void HushvaleLevelBehaviour::OnStepCompleted(bool /*success*/) {
    ProgressBarPanel::Toggle(false);
    // Every step of this game completes with success.
    Complete(true, CompleteDelay);
}

void HushvaleLevelBehaviour::Complete(bool isSuccess, float delayTime) {
    LevelBehaviour::Complete(isSuccess, delayTime);
    // Followers are added as soon as the base call returns, not after delayTime, and whatever
    // isSuccess says.
    IncreaseFollowers();
}

void HushvaleLevelBehaviour::IncreaseFollowers() {
    const int gain = engine::Random::Range(_followerCountIncrementMin, _followerCountIncrementMax);
    auto& player = PlayerData::Instance();
    player.SetFollowerCount(player.FollowerCount() + gain);
}

void HushvaleLevelBehaviour::Update() {
    auto* keyboard = engine::Application::Current().FindService<engine::Keyboard>();
    if (keyboard == nullptr) return;
    if (keyboard->GetKeyDown(engine::KeyCode::M)) {
        auto& player = PlayerData::Instance();
        player.SetCurrencyAmount(player.CurrencyAmount() + 10000);
    }
    if (keyboard->GetKeyDown(engine::KeyCode::N)) {
        ProgressBarPanel::Toggle(false);
        Complete(true, CompleteDelay);
    }
}

}  // namespace Hushvale
