/*
 * Scales an object, or a content child, by the ratio of the screen's aspect to the reference
 * aspect while enabled, and restores the old scale on disable.
 */
#include "game/screens/ui_scale_utility.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/device.hpp"

namespace Hushvale {

// With a 1080 x 1920 reference (0.5625), a 1080 x 2400 screen (0.45) gives 0.8. The inner max
// keeps the upper limit from dropping below 0.5, which std::clamp requires.
float UIScaleUtility::ScaleFactor(int screenWidth, int screenHeight) const {
    if (screenHeight <= 0 || _referenceResolution.y <= 0.0f || _referenceResolution.x <= 0.0f) return 1.0f;
    const float screen = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const float reference = _referenceResolution.x / _referenceResolution.y;
    return std::clamp(screen / reference, 0.5f, std::max(0.5f, _clampScale));
}

engine::SceneObject* UIScaleUtility::Target() { return _scaleContent ? _content.Get() : &Owner(); }

void UIScaleUtility::OnEnable() {
    if (_scaleContent && !_content && !Owner().Children().empty())
        _content = engine::Ref<engine::SceneObject>(Owner().Children().front());
    auto* target = Target();
    if (target == nullptr) return;
    // Read on every enable; OnDisable has put the original back by then, so factors do not pile
    // up.
    _initScale = target->GetTransform().LocalScale();
    const auto& device = engine::Device();
    const float factor = ScaleFactor(device.ScreenWidth(), device.ScreenHeight());
    target->GetTransform().SetLocalScale(_initScale * factor);
}

void UIScaleUtility::OnDisable() {
    if (auto* target = Target()) target->GetTransform().SetLocalScale(_initScale);
}

}  // namespace Hushvale
