#include "game/screens/ui_positions.hpp"

namespace Hushvale {

engine::Vector2 ScreenPivot(const engine::RectTransform& rect) {
    const engine::Rect r = rect.ScreenRect();
    return {r.x + rect.pivot.x * r.width, r.y + rect.pivot.y * r.height};
}

void SetScreenPivot(engine::RectTransform& rect, engine::Vector2 screenPoint) {
    const engine::Vector2 now = ScreenPivot(rect);
    // Anchored units are the parent's units; the parent's frame says how many pixels one of them is.
    engine::Vector2 scale{1, 1};
    if (auto* parent = rect.Owner().Parent()) {
        if (auto* parentRect = parent->GetComponent<engine::RectTransform>()) scale = parentRect->Frame().scale;
    }
    if (scale.x == 0.0f || scale.y == 0.0f) return;
    rect.anchoredPosition.x += (screenPoint.x - now.x) / scale.x;
    rect.anchoredPosition.y += (screenPoint.y - now.y) / scale.y;
}

}  // namespace Hushvale
