#include "engine/canvas_scaler.hpp"

#include <algorithm>
#include <cmath>

#include "engine/application.hpp"

namespace engine {
namespace {

const SceneObject* RootCanvasObject(const SceneObject& o) {
    const SceneObject* root = nullptr;
    for (const SceneObject* p = &o; p != nullptr; p = p->Parent())
        if (p->GetComponent<Canvas>() != nullptr) root = p;
    return root;
}

UiFrame ParentFrame(const SceneObject& o) {
    return o.Parent() != nullptr ? ElementFrame(*o.Parent()) : UiSystem::Current().ScreenFrame();
}

}  // namespace

float CanvasScaler::ScaleFactorFor(Vector2 screen) const {
    if (screen.x <= 0.0f || screen.y <= 0.0f || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f)
        return 1.0f;
    const float byWidth = screen.x / referenceResolution.x;
    const float byHeight = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(byWidth, byHeight);
        case ScreenMatchMode::Shrink: return std::max(byWidth, byHeight);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp(std::log(byWidth) * (1.0f - t) + std::log(byHeight) * t);
}

Rect CanvasScaler::SafeRectFor(Vector2 screen) const {
    const float s = ScaleFactorFor(screen);
    const Vector2 units = screen / s;
    const float left = std::max(0.0f, safeMargins.left);
    const float bottom = std::max(0.0f, safeMargins.bottom);
    return Rect::MinMax(left, bottom, std::max(left, units.x - std::max(0.0f, safeMargins.right)),
                        std::max(bottom, units.y - std::max(0.0f, safeMargins.top)));
}

const CanvasScaler* FindCanvasScaler(const SceneObject& o) {
    const SceneObject* root = RootCanvasObject(o);
    if (root == nullptr) return nullptr;
    const auto* scaler = root->GetComponent<CanvasScaler>();
    return scaler != nullptr && scaler->Enabled() ? scaler : nullptr;
}

// ---- SafeArea ----

void SafeArea::Apply() {
    auto* rect = GetComponent<RectTransform>();
    if (rect == nullptr) return;
    const UiFrame screen = UiSystem::Current().ScreenFrame();
    const SceneObject* root = RootCanvasObject(Owner());
    Rect safe = screen.ScreenRect();
    if (root != nullptr) {
        const UiFrame canvas = ElementFrame(*root);
        const CanvasScaler* scaler = FindCanvasScaler(Owner());
        const Rect units =
            scaler != nullptr ? scaler->SafeRectFor(screen.size) : Rect{0, 0, canvas.size.x, canvas.size.y};
        const Vector2 a = canvas.ToScreen(units.min());
        const Vector2 b = canvas.ToScreen(units.max());
        safe = Rect::MinMax(a.x, a.y, b.x, b.y);
    }
    // In the parent's units, from its bottom-left corner.
    const UiFrame parent = ParentFrame(Owner());
    const Vector2 min = parent.ToLocal(safe.min());
    const Vector2 max = parent.ToLocal(safe.max());
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = min;
    rect->sizeDelta = max - min;
}

LayoutController::Inputs SafeArea::Read() const {
    Inputs in;
    const UiFrame screen = UiSystem::Current().ScreenFrame();
    const UiFrame parent = ParentFrame(Owner());
    in.values = {screen.size.x,  screen.size.y,  parent.origin.x, parent.origin.y,
                 parent.scale.x, parent.scale.y, parent.size.x,   parent.size.y};
    if (const CanvasScaler* scaler = FindCanvasScaler(Owner())) {
        const Rect safe = scaler->SafeRectFor(screen.size);
        in.values.insert(in.values.end(), {safe.x, safe.y, safe.width, safe.height});
    }
    return in;
}

// ---- OrientationPlacement ----

RectPlacement RectPlacement::Of(const RectTransform& rect) {
    return {rect.anchorMin, rect.anchorMax, rect.pivot, rect.anchoredPosition, rect.sizeDelta};
}

void RectPlacement::ApplyTo(RectTransform& rect) const {
    rect.anchorMin = anchorMin;
    rect.anchorMax = anchorMax;
    rect.pivot = pivot;
    rect.anchoredPosition = anchoredPosition;
    rect.sizeDelta = sizeDelta;
}

bool OrientationPlacement::Upright() const {
    const Vector2 size = ParentFrame(Owner()).size;
    return size.x < size.y;
}

void OrientationPlacement::Apply() {
    if (auto* rect = GetComponent<RectTransform>()) (Upright() ? upright : lying).ApplyTo(*rect);
}

LayoutController::Inputs OrientationPlacement::Read() const {
    Inputs in;
    const Vector2 size = ParentFrame(Owner()).size;
    in.values = {size.x, size.y};
    return in;
}

}  // namespace engine
