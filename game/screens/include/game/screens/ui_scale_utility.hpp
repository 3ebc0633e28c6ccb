#pragma once
// Scales UI content by how far the screen's aspect is from the one it was designed for, so a layout
// made for a tall phone still fits a wider screen.
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace Hushvale {

class UIScaleUtility : public engine::Component {
public:
    engine::Vector2 _referenceResolution{1125.0f, 2436.0f};
    float _clampScale = 1.7f;
    bool _scaleContent = false;
    engine::Ref<engine::SceneObject> _content;

    // clamp((width / height) / (reference width / reference height), 0.5, _clampScale).
    float ScaleFactor(int screenWidth, int screenHeight) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::SceneObject* Target();
    engine::Vector3 _initScale{1.0f, 1.0f, 1.0f};
};

}  // namespace Hushvale
