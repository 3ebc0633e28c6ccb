/*
 * Shows the trigger buttons when an item is picked or paused and hides them once one is pressed or
 * a level starts. A click travels from the engine button to TriggerButton, which raises
 * ButtonPressed, and the controller passes it on as the static TriggerButtonPressed. Initialize
 * collects the buttons before it subscribes to them, and Dispose undoes the subscriptions.
 */
#include "game/actions/trigger_buttons.hpp"

#include "game/actions/base_item_behaviour.hpp"
#include "game/flow/level_behaviour.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> PerformedItem::Picked;
engine::StaticEvent<BaseItemBehaviour*> PerformedItem::Paused;
engine::StaticEvent<TriggerButton*> TriggerButtonsController::TriggerButtonPressed;

void TriggerButton::Initialize() {
    _button = GetComponent<engine::Button>();
    if (auto* button = _button.Get()) button->onClick.Subscribe(this, &TriggerButton::OnButtonPressed);
}

void TriggerButton::OnButtonPressed() {
    if (ButtonPressed.HasSubscribers()) ButtonPressed.Raise(this);
}

void TriggerButtonsController::Initialize() {
    // Clearing first keeps a second Initialize from listing the same buttons twice.
    _triggerButtons.clear();
    // Only the buttons active in the scene now take part.
    Owner().ForEachComponentInChildren<TriggerButton>(
        [this](TriggerButton* button) { _triggerButtons.push_back(button); });
    for (auto& button : _triggerButtons)
        if (auto* b = button.Get()) b->Initialize();
    // Hiding has to follow the collection above, which takes active buttons only.
    ToggleButtons(false);
    RegisterEvents();
}

void TriggerButtonsController::RegisterEvents() {
    for (auto& button : _triggerButtons)
        if (auto* b = button.Get())
            _handlers.Add(b->ButtonPressed.Subscribe(this, &TriggerButtonsController::OnButtonPressed));
    // Picked and Paused share one handler, since both only bring the buttons back.
    _handlers.Add(PerformedItem::Picked.Subscribe(this, &TriggerButtonsController::StreamerOnItemSelected));
    _handlers.Add(PerformedItem::Paused.Subscribe(this, &TriggerButtonsController::StreamerOnItemSelected));
    _handlers.Add(LevelBehaviour::Started.Subscribe(this, &TriggerButtonsController::OnLevelStarted));
}

void TriggerButtonsController::UnregisterEvents() { _handlers.Clear(); }

void TriggerButtonsController::Dispose() {
    UnregisterEvents();
    for (auto& button : _triggerButtons)
        if (auto* b = button.Get()) b->Dispose();
}

void TriggerButtonsController::ToggleButtons(bool toggle) {
    for (auto& button : _triggerButtons)
        if (auto* b = button.Get()) b->Owner().SetActive(toggle);
}

void TriggerButtonsController::OnButtonPressed(TriggerButton* button) {
    // Listeners run before the buttons are hidden, so buttons shown again by a listener would
    // still end up hidden.
    TriggerButtonPressed.Raise(button);
    ToggleButtons(false);
}

void TriggerButtonsController::StreamerOnItemSelected(BaseItemBehaviour*) { ToggleButtons(true); }

void TriggerButtonsController::OnLevelStarted() { ToggleButtons(false); }

}  // namespace Hushvale
