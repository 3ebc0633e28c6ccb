#pragma once
// Tweens of UI elements: colour, alpha, image fill and anchored position. Each tween is owned by its
// element, so destroying the element kills it without touching it. A null element gives an inert tween.
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace engine {

inline Tween DOColor(Graphic* graphic, Color end, float duration) {
    if (graphic == nullptr) return {};
    return Tweens().To(graphic, &graphic->color, end, duration);
}

inline Tween DOFade(Graphic* graphic, float alpha, float duration) {
    if (graphic == nullptr) return {};
    return Tweens().To(graphic, &graphic->color.a, alpha, duration);
}

inline Tween DOFillAmount(Image* image, float end, float duration) {
    if (image == nullptr) return {};
    return Tweens().FillAmount(image, end, duration);
}

inline Tween DOAnchorPos(RectTransform* rect, Vector2 end, float duration) {
    if (rect == nullptr) return {};
    return Tweens().To(rect, &rect->anchoredPosition, end, duration);
}

}  // namespace engine
