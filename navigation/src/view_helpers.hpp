#pragma once
// What popups and overlays share: the close button with its elements, and the scale animation.
#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace VantorNavigation::detail {

// Shows or hides the close button and its elements; the view listens to the button only while it is
// shown, and never twice. The listener is held by the view: whatever button it was on (one replaced or
// cleared since), it goes when the button is hidden or the view goes, and a button that is no longer
// the view's does not reach it.
template <class View>
void SetCloseButtonShown(View& view, engine::Subscription& listener, bool shown) {
    listener.Reset();
    if (!view.CloseButton) return;
    for (auto& element : view._closeButtonElements)
        if (element) element->SetActive(shown);
    view.CloseButton->Owner().SetActive(shown);
    if (!shown) return;
    listener = view.CloseButton->onClick.Subscribe([self = engine::Ref<View>(&view), button = view.CloseButton] {
        if (self && self->CloseButton == button) self->CloseButtonClicked();
    });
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
