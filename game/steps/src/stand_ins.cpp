/*
 * Measures the streamer's performance and shows its state in the in-game panel. While input is on,
 * holding the pointer fills a progress value; at 1 a photo is taken and sent through the static
 * Succeeded event. The panel, which listens from Open to Close, hands that photo to the social
 * card, and also shows or hides the select button when items ask for it.
 */
#include "game/steps/stand_ins.hpp"

#include <algorithm>

#include "engine/camera.hpp"
#include "engine/routine.hpp"
#include "engine/time.hpp"
#include "engine/tween.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/stand_ins.hpp"
#include "game/steps/asmr_type_panel.hpp"
#include "game/steps/select_button.hpp"
#include "game/steps/texture_extensions.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> StreamerBehaviour::ItemSelected;
engine::StaticEvent<BaseItemBehaviour*> StreamerBehaviour::DragStopped;
engine::StaticEvent<engine::TextureId> StreamerBehaviour::Succeeded;

void StreamerBehaviour::EnableInput() {
    // Keeps a repeated call from binding the handlers twice.
    if (_input) return;
    _input = true;
    InputController::PointerDown.Subscribe(this, &StreamerBehaviour::OnPointerDown);
    InputController::PointerUp.Subscribe(this, &StreamerBehaviour::OnPointerUp);
}

void StreamerBehaviour::DisableInput() {
    if (!_input) return;
    _input = false;
    // Cleared here because the pointer's release is no longer heard once the handlers are gone.
    _held = false;
    InputController::PointerDown.Unsubscribe(this, &StreamerBehaviour::OnPointerDown);
    InputController::PointerUp.Unsubscribe(this, &StreamerBehaviour::OnPointerUp);
}

void StreamerBehaviour::OnPointerDown(engine::Vector2) {
    _held = true;
    // Raised only while nothing has been performed yet, with null in place of an item.
    if (_progress == 0.0f) ItemSelected.Raise(nullptr);
}

void StreamerBehaviour::OnPointerUp() { _held = false; }

void StreamerBehaviour::Update() {
    // Holding is enough, movement is not checked; after success nothing more counts.
    if (!_input || !_held || _done) return;
    // Share of PerformSeconds: at 2 seconds, a frame of 0.02 seconds adds 0.01, so about 100 held
    // frames reach the cap of 1.
    _progress = std::min(1.0f, _progress + engine::Application::Current().Clock().deltaTime / PerformSeconds);
    ProgressBarPanel::SetProgress(_progress);
    if (_progress < 1.0f) return;
    // Set before the photo is scheduled, so that later frames cannot schedule another.
    _done = true;
    // The photo one fixed step later, so the stream's last frame is drawn into the photo camera.
    engine::Ref<StreamerBehaviour> self(this);
    VantorUtilities::CoroutineController::DoAfterFixedUpdate(
        [self] {
            auto* streamer = self.Get();
            // Raised even if the streamer is gone by then, with kNoTexture, so that listeners
            // waiting for success still go on.
            Succeeded.Raise(streamer != nullptr ? streamer->TakePhoto() : engine::kNoTexture);
        },
        std::nullopt, true);
}

engine::TextureId StreamerBehaviour::TakePhoto() const {
    // The first camera of that name with which the loop meets is used; with none, the photo is
    // kNoTexture.
    for (auto* camera : engine::Camera::AllCameras())
        if (camera->Owner().Name() == kPhotoCameraName) return TextureExtensions::ToTexture(camera->TargetTexture());
    return engine::kNoTexture;
}

void InGamePanel::Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) {
    PanelView::Open(std::move(panelParams));
    // These events are static and outlive the panel, so Close must release the same three.
    BaseItemBehaviour::SelectOnBoardRequested.Subscribe(this, &InGamePanel::ToggleSelectButtonPanel);
    BaseItemBehaviour::SelectPanelHideRequested.Subscribe(this, &InGamePanel::HideSelectButtonPanel);
    StreamerBehaviour::Succeeded.Subscribe(this, &InGamePanel::StreamerOnSucceeded);
    if (auto* type = TypePanel.Get()) type->SetActive(true);
    if (auto* theme = ThemeTypePanel.Get()) theme->SetActive(false);
    HideSelectButtonPanel();
    ToggleRecording(false);
    OnOpened();
}

void InGamePanel::Close() {
    BaseItemBehaviour::SelectOnBoardRequested.Unsubscribe(this, &InGamePanel::ToggleSelectButtonPanel);
    BaseItemBehaviour::SelectPanelHideRequested.Unsubscribe(this, &InGamePanel::HideSelectButtonPanel);
    StreamerBehaviour::Succeeded.Unsubscribe(this, &InGamePanel::StreamerOnSucceeded);
    PanelView::Close();
}

// MainStep waits for this card's reactions before it completes.
void InGamePanel::StreamerOnSucceeded(engine::TextureId photo) {
    if (auto* card = _socialMediaPanel.Get()) card->Open(photo);
}

void InGamePanel::ToggleRecording(bool on) {
    if (auto* badge = RecordingBadge.Get()) badge->SetActive(on);
}

void InGamePanel::ToggleThemeTypePanel(bool on) {
    if (auto* theme = ThemeTypePanel.Get()) theme->SetActive(on);
}

void InGamePanel::ToggleSelectButtonPanel(BaseItemBehaviour* item) {
    if (auto* panel = SelectButtonPanel.Get()) panel->SetActive(true);
    if (auto* button = SelectButtonView.Get()) button->SetButton(item);
}

void InGamePanel::HideSelectButtonPanel() {
    if (auto* panel = SelectButtonPanel.Get()) panel->SetActive(false);
}

}  // namespace Hushvale
