/*
 * Runs the panel shown during a level: it sets the level caption, switches the sub-panels and
 * passes gameplay events on to them. Open subscribes to static events from the streamer, the items
 * and the success words, and Close drops those subscriptions. Between the two, item events show or
 * hide the select button, a success opens the social media card with its photo, and word events
 * launch a random word.
 */
#include "game/screens/in_game_panel.hpp"

#include <fmt/format.h>

#include "game/actions/base_item_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/select_button.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

// The sub-panels are reset after the base Open and before OnOpened; the type panel comes up last,
// so a level begins with that choice.
void InGamePanel::Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) {
    if (auto* text = _levelText.Get()) text->text = fmt::format("LEVEL {0}", PlayerData::Instance().PlayerLevel());
    Subscribe();
    PanelView::Open(std::move(panelParams));
    // What the last level left up is down again when a new one starts.
    ToggleThemeTypePanel(false);
    ToggleSelectButtonPanel(false, nullptr);
    ToggleRecording(false);
    OnOpened();
    ToggleAsmrTypePanel(true);
}

void InGamePanel::Close() {
    // The panel manager reports the panel closed after this.
    PanelView::Close();
    // Emptying the list also lets the next Open subscribe again, since Subscribe does nothing
    // while it holds handlers.
    _handlers.Clear();
}

void InGamePanel::Subscribe() {
    // Opening twice without a Close would otherwise run each handler twice per event.
    if (!_handlers.Empty()) return;
    _handlers.Add(StreamerBehaviour::Succeeded.Subscribe(this, &InGamePanel::StreamerOnSucceeded));
    _handlers.Add(BaseItemBehaviour::SelectOnBoardRequested.Subscribe(this, &InGamePanel::OnSelectOnBoardRequested));
    _handlers.Add(
        BaseItemBehaviour::SelectPanelHideRequested.Subscribe(this, &InGamePanel::OnSelectPanelHideRequested));
    // Hand words and level words share one handler, so both are shown the same way.
    _handlers.Add(SuccessWords::HandWordShot.Subscribe(this, &InGamePanel::OnWordShot));
    _handlers.Add(SuccessWords::LevelWordShot.Subscribe(this, &InGamePanel::OnWordShot));
}

void InGamePanel::ToggleAsmrTypePanel(bool toggle) {
    if (auto* panel = _asmrTypePanel.Get()) panel->SetActive(toggle);
}

void InGamePanel::ToggleThemeTypePanel(bool toggle) {
    if (auto* panel = _themeTypePanel.Get()) panel->SetActive(toggle);
}

// The object that is shown and hidden is the button's parent, not the button. InGameCoins reads it
// too, to tell whether a choice is on screen.
engine::SceneObject* InGamePanel::SelectButtonParent() const {
    auto* button = _selectButtonPanel.Get();
    return button != nullptr ? button->Owner().Parent() : nullptr;
}

// The item is set before the parent becomes visible, so the button doesn't appear with the
// previous item. A null item leaves the button's content untouched, which is how hiding uses it.
void InGamePanel::ToggleSelectButtonPanel(bool toggle, BaseItemBehaviour* item) {
    if (auto* button = _selectButtonPanel.Get(); button != nullptr && item != nullptr) button->SetButton(item);
    if (auto* parent = SelectButtonParent()) parent->SetActive(toggle);
}

// Without a words element nothing is shown and neither callback runs.
void InGamePanel::ShootLevelSuccessWord(engine::Vector2 position, std::function<void()> onStartAction,
                                        std::function<void()> onCompleteAction) {
    if (auto* words = _successWordsElement.Get())
        words->ShootRandomWord(position, std::move(onStartAction), std::move(onCompleteAction));
}

void InGamePanel::ToggleRecording(bool toggle) {
    if (auto* recording = _recordingPanel.Get()) recording->ToggleRecording(toggle);
}

void InGamePanel::StreamerOnSucceeded(engine::TextureId photo) {
    if (auto* card = _socialMediaPanel.Get()) card->Open(photo);
}

void InGamePanel::OnSelectOnBoardRequested(BaseItemBehaviour* item) { ToggleSelectButtonPanel(true, item); }

void InGamePanel::OnSelectPanelHideRequested() { ToggleSelectButtonPanel(false, nullptr); }

// Words launched by events have nothing waiting on them, hence the null callbacks.
void InGamePanel::OnWordShot(engine::Vector2 position) { ShootLevelSuccessWord(position, nullptr, nullptr); }

}  // namespace Hushvale
