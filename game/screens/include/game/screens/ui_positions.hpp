#pragma once
// Screen-space placement helpers for UI rectangles: where an element's pivot is on the screen and
// how to move it there through its anchored position (UI moves only through anchoredPosition).
#include "engine/math.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

// The pivot of the rectangle in screen pixels.
engine::Vector2 ScreenPivot(const engine::RectTransform& rect);
// Shifts the anchored position so that the pivot lands on the given screen point.
void SetScreenPivot(engine::RectTransform& rect, engine::Vector2 screenPoint);

}  // namespace Hushvale
