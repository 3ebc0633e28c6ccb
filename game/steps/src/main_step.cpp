/*
 * Runs the part of a level where the player performs on items. Initialize subscribes to the
 * streamer's events; Activate then turns on input, the glow, the recording badge, the performers
 * and the progress bar. A success turns recording and input off and starts the wait for the card's
 * reactions, whose end completes the step. The video variant also passes picked items to the
 * stands.
 */
#include "game/steps/main_step.hpp"

#include "game/actions/trigger_kinds.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "navigation/nav.hpp"

namespace Hushvale {

void MainStep::Initialize() {
    // The base call reaches RegisterEvents virtually, so VideoMainStep's extra subscription is
    // made here too.
    StepBehaviour::Initialize();
    if (auto* streamer = _streamer.Get()) streamer->Initialize();
}

void MainStep::RegisterEvents() {
    _streamerHandlers.Add(StreamerBehaviour::ItemSelected.Subscribe(this, &MainStep::OnItemSelected));
    _streamerHandlers.Add(StreamerBehaviour::Succeeded.Subscribe(this, &MainStep::OnSucceeded));
}

void MainStep::UnregisterEvents() {
    _streamerHandlers.Clear();
    _reactionsCompleted.Reset();
}

void MainStep::Activate() {
    StepBehaviour::Activate();
    if (auto* streamer = _streamer.Get()) streamer->EnableInput();
    CheckTutorial();
    LightTappableItems();
    ToggleRecordPanel(true);
    for (auto* performer : LiveTriggerPerformers())
        if (performer != nullptr) performer->Toggle(true);
    // A live stream fills the same bar as a video: without this only video levels ever showed it.
    ProgressBarPanel::Toggle(true);
}

void MainStep::CheckTutorial() {
    auto& player = PlayerData::Instance();
    if (player.InitialTutorialShown()) return;
    // Set before the lookup, so the tutorial counts as shown even when there is no controller to
    // play it.
    player.SetInitialTutorialShown(true);
    if (auto* tutorials = TutorialController::Instance())
        tutorials->Play(TutorialType::Tap, nullptr, "Tap item or microphone", 1.0f);
}

void MainStep::LightTappableItems() {
    for (auto* item : Owner().GetScene().FindObjectsOfType<BaseItemBehaviour>()) {
        // The search covers the whole scene, not just this step, hence the filters; an item
        // activated later is not lit by this pass.
        if (!item->Owner().ActiveInHierarchy() || item->EmissionShown()) continue;
        if (item->Owner().GetComponentInParent<SelectBaseBehaviour>() != nullptr) continue;
        item->ToggleEmission(true);
    }
}

void MainStep::ToggleRecordPanel(bool toggle) {
    auto* panels = VantorNavigation::Nav::Panel();
    if (panels == nullptr) return;
    if (auto* panel = dynamic_cast<InGamePanel*>(panels->ActivePanelView())) panel->ToggleRecording(toggle);
}

void MainStep::OnItemSelected(BaseItemBehaviour* item) {
    // A null item fails the cast too and gets the item camera.
    const bool microphone = dynamic_cast<MicrophoneBehaviour*>(item) != nullptr;
    CameraController::ChangeCamera(microphone ? _micTriggerCam.Get() : _itemTriggerCam.Get());
}

void MainStep::OnSucceeded(engine::TextureId /*photo*/) {
    ToggleRecordPanel(false);
    if (auto* streamer = _streamer.Get()) streamer->DisableInput();
    // Subscribed at success rather than in RegisterEvents, so reactions that finish earlier cannot
    // end the step.
    _reactionsCompleted =
        SocialMediaPanel::ReactionsCompleted.Subscribe(this, &MainStep::SocialMediaPanelOnReactionsCompleted);
}

void MainStep::SocialMediaPanelOnReactionsCompleted() {
    _reactionsCompleted.Reset();
    CompleteGame(true, 0.0f);
}

void VideoMainStep::RegisterEvents() {
    MainStep::RegisterEvents();
    // Bound at registration rather than in Activate, so a pick made before this step is active
    // still reaches the stands.
    _itemPicked = SelectButton::ItemSelected.Subscribe(this, &VideoMainStep::OnItemPicked);
}

void VideoMainStep::UnregisterEvents() {
    MainStep::UnregisterEvents();
    _itemPicked.Reset();
}

void VideoMainStep::OnItemPicked(BaseItemBehaviour* item) {
    if (item == nullptr || !item->Data) return;
    // The else below belongs to this cast: a microphone whose stand is missing is not spawned on
    // the item stand.
    if (dynamic_cast<MicrophoneBehaviour*>(item) != nullptr) {
        if (auto* stand = _microphoneStand.Get()) stand->SpawnItem(*item->Data);
    } else if (auto* stand = _itemStand.Get()) {
        stand->SpawnItem(*item->Data);
    }
}

}  // namespace Hushvale
