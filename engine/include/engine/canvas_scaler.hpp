#pragma once
// Screens of any shape: a canvas scaler that sizes a root canvas's units from a reference resolution,
// the safe margins a screen's edges keep clear, a safe-area element that fills what is inside them,
// and a placement that follows the parent's orientation (upright or lying).
//
// A root canvas with a live CanvasScaler on its object takes its scale from the scaler instead of its
// own scaleFactor, on every frame and every hit test, so a window that changes size re-lays out at once.
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace engine {

class CanvasScaler : public Component {
public:
    enum class ScreenMatchMode {
        MatchWidthOrHeight,  // a blend, in logarithms, of the width's and the height's ratios
        Expand,              // the whole reference stays inside: the canvas is at least that large
        Shrink,              // the canvas is at most the reference large
    };
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0.0f;  // MatchWidthOrHeight: 0 the width, 1 the height
    // Canvas units kept clear at each edge of the screen (a phone's notch and rounded corners).
    Padding safeMargins;

    // Screen pixels per canvas unit on a screen this large; 1 for an empty screen.
    float ScaleFactorFor(Vector2 screen) const;
    // The part of the canvas inside the safe margins, in canvas units from its bottom-left corner.
    Rect SafeRectFor(Vector2 screen) const;
};

// The scaler of the root canvas above (or on) an object; null when there is none.
const CanvasScaler* FindCanvasScaler(const SceneObject& o);

// Keeps its element on the root canvas's safe rectangle (the whole canvas without a scaler).
class SafeArea : public LayoutController {
private:
    void Apply() override;
    Inputs Read() const override;
};

// Where an element sits, as its RectTransform says it.
struct RectPlacement {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    static RectPlacement Of(const RectTransform& rect);
    void ApplyTo(RectTransform& rect) const;
};

// Two placements of one element: `lying` while its parent is at least as wide as it is tall, `upright`
// otherwise. It places the element when the orientation or the parent's size changes, so tweens of
// the element in between keep their way.
class OrientationPlacement : public LayoutController {
public:
    RectPlacement lying;
    RectPlacement upright;

    bool Upright() const;

private:
    void Apply() override;
    Inputs Read() const override;
};

}  // namespace engine
