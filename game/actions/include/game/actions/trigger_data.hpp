#pragma once
// The three soothing actions and the per-item anchors the hands and the tongue use for them.
#include <cstdint>
#include <vector>

#include "engine/object.hpp"

namespace Hushvale {

enum class TriggerType : std::int32_t { Licking = 0, Scratching = 1, Tapping = 2 };

using Anchor = engine::Ref<engine::SceneObject>;

struct TriggerData {};

struct HandTriggerData : TriggerData {
    Anchor _leftHandPoint;
    Anchor _rightHandPoint;
    engine::SceneObject* LeftHandPoint() const { return _leftHandPoint.Get(); }
    engine::SceneObject* RightHandPoint() const { return _rightHandPoint.Get(); }
};

// The two paths along which the hands walk over the item while they perform.
struct HandPathData : HandTriggerData {
    std::vector<Anchor> _leftHandPath;
    std::vector<Anchor> _rightHandPath;
    const std::vector<Anchor>& LeftHandPath() const { return _leftHandPath; }
    const std::vector<Anchor>& RightHandPath() const { return _rightHandPath; }
};

struct TappingData : HandPathData {};

struct ScratchingData : HandPathData {};

struct LickingData : TriggerData {
    Anchor _tonguePoint;
    engine::SceneObject* TonguePoint() const { return _tonguePoint.Get(); }
};

}  // namespace Hushvale
