#pragma once
// What popups and overlays share: the close button with its elements, and the scale animation.
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace VantorNavigation::detail {

// Shows or hides the close button and its elements; the view listens to the button only while it is
// shown, and never twice.
template <class View>
void SetCloseButtonShown(View& view, bool shown) {
    if (!view.CloseButton) return;
    for (auto& element : view._closeButtonElements)
        if (element) element->SetActive(shown);
    view.CloseButton->Owner().SetActive(shown);
    auto& click = view.CloseButton->onClick;
    while (click.Unsubscribe(&view, &View::CloseButtonClicked)) {
    }
    if (shown) click.Subscribe(&view, &View::CloseButtonClicked);
}

template <class View>
void DetachCloseButton(View& view) {
    if (!view.CloseButton) return;
    while (view.CloseButton->onClick.Unsubscribe(&view, &View::CloseButtonClicked)) {
    }
}

template <class View>
bool IsCloseButtonShown(const View& view) {
    return view.CloseButton && view.CloseButton->Owner().ActiveSelf();
}

// A uniform scale tween in game time on the view's object, replacing the one in `slot`: two scale
// tweens on one view would both report (a stale open arriving after a close).
inline engine::Tween& StartScaleTween(engine::Tween& slot, engine::SceneObject& object, float to, float duration,
                                      engine::Ease ease) {
    slot.Kill();
    slot = engine::Tweens().Scale(&object, engine::Vector3{to, to, to}, duration);
    slot.SetEase(ease);
    return slot;
}

inline void SetUniformScale(engine::SceneObject& object, float scale) {
    object.GetTransform().SetLocalScale(engine::Vector3{scale, scale, scale});
}

}  // namespace VantorNavigation::detail
