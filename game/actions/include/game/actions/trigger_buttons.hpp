#pragma once
// The on-screen buttons with which the player picks the trigger once an item is picked, and the
// controller above them that shows them after a pick or a paused performance and hides them on a press.
#include <vector>

#include "engine/event.hpp"
#include "engine/ui.hpp"
#include "game/actions/trigger_data.hpp"

namespace Hushvale {

class BaseItemBehaviour;

// The item a performance is on, as the streamer reports it: picked with a tap, or paused on when the
// drag stops. The streamer's ItemSelected and DragStopped are these events; they live here so the
// buttons can follow them.
struct PerformedItem {
    static engine::StaticEvent<BaseItemBehaviour*> Picked;
    static engine::StaticEvent<BaseItemBehaviour*> Paused;
};

class TriggerButton : public engine::Component {
public:
    engine::Event<TriggerButton*> ButtonPressed;
    Hushvale::TriggerType _triggerType = Hushvale::TriggerType::Tapping;

    void Initialize();
    void Dispose() {}
    void OnButtonPressed();
    Hushvale::TriggerType TriggerType() const { return _triggerType; }

private:
    engine::Ref<engine::Button> _button;
};

class TriggerButtonsController : public engine::Component {
public:
    static engine::StaticEvent<TriggerButton*> TriggerButtonPressed;

    void Initialize();
    void Dispose();
    void ToggleButtons(bool toggle);
    const std::vector<engine::Ref<TriggerButton>>& Buttons() const { return _triggerButtons; }

protected:
    void Awake() override { Initialize(); }
    void OnDestroy() override { Dispose(); }

private:
    void RegisterEvents();
    void UnregisterEvents();
    void OnButtonPressed(TriggerButton* button);
    void StreamerOnItemSelected(BaseItemBehaviour* item);
    void OnLevelStarted();

    std::vector<engine::Ref<TriggerButton>> _triggerButtons;
    engine::SubscriptionSet _handlers;  // the buttons', the performed item's and the level's, from RegisterEvents on
};

}  // namespace Hushvale
