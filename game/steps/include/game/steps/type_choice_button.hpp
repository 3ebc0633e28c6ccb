#pragma once
// One choice on a type panel: its click announces the choice on the kind's class-level event, then
// hides the panel. Each kind (the stream-or-video choice, the theme choice) names its own fields,
// event and select operation.
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/subscription.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

template <class Choice>
class TypeChoiceButton : public engine::Component {
protected:
    // The kind's select operation, bound to the button's click.
    virtual void Select() = 0;

    static void Announce(engine::StaticEvent<Choice>& selected, Choice choice,
                         const engine::Ref<engine::SceneObject>& panel) {
        selected.Raise(choice);
        if (auto* container = panel.Get()) container->SetActive(false);
    }

    void Awake() override {
        if (auto* button = GetComponent<engine::Button>()) _click = button->onClick.Subscribe([this] { Select(); });
    }

    void OnDestroy() override { _click.Reset(); }

private:
    engine::Subscription _click;
};

}  // namespace Hushvale
