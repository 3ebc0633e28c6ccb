#pragma once
// The character's IK rig: in every IK pass of its humanoid animator it pulls the limbs whose switch
// is on towards their targets, bends them towards their poles, turns the head to the look-at target
// and applies the bone offsets.
#include <vector>

#include "engine/animation.hpp"
#include "engine/object.hpp"

namespace Hushvale {

struct HumanBoneOffset {
    engine::HumanBodyBones bone = engine::HumanBodyBones::Hips;
    engine::Vector3 rotationOffset;  // Euler degrees
    bool enabled = true;
};

class PolyIk : public engine::Component, public engine::AnimatorIKReceiver {
public:
    std::vector<HumanBoneOffset> rotationOffsets;
    engine::Ref<engine::SceneObject> leftFootTarget, rightFootTarget, LeftHandTarget, rightHandTarget, lookAtTarget;
    engine::Ref<engine::SceneObject> leftFootPole, rightFootPole, LeftHandPole, rightHandPole;
    float rotationWeightLeftFoot = 0.0f, rotationWeightRightFoot = 0.0f;
    float rotationWeightLeftHand = 0.0f, rotationWeightRightHand = 0.0f;
    float lookAtWeight = 1.0f, lookAtHeadWeight = 1.0f, LookAtEyesWeight = 0.0f;
    float rightHandWeight = 1.0f, leftHandWeight = 1.0f, rightFootWeight = 1.0f, leftFootWeight = 1.0f;
    bool leftFootIk = false, lookAtIk = false, rightHandIk = true, leftHandIk = true, rightFootIk = false;

    engine::Animator* GetAnimator() const { return _animator.Get(); }
    void OnAnimatorIK(int layerIndex) override;

protected:
    void Start() override;

private:
    void Limb(engine::AvatarIKGoal goal, engine::AvatarIKHint hint, bool on,
              const engine::Ref<engine::SceneObject>& target, const engine::Ref<engine::SceneObject>& pole,
              float weight, float rotationWeight);
    engine::Ref<engine::Animator> _animator;
};

}  // namespace Hushvale
