/*
 * Writes the rig's goals into the humanoid animator on each IK callback: the four limbs first,
 * then the look-at, then the bone offsets. Start finds the animator and disables the component
 * when the rig cannot be used. Targets are read afresh in every pass, so other code steers the
 * limbs by moving the target objects.
 */
#include "game/stream/poly_ik.hpp"

#include "engine/log.hpp"

namespace Hushvale {

void PolyIk::Start() {
    _animator = GetComponent<engine::Animator>();
    auto* animator = _animator.Get();
    if (animator == nullptr || !animator->IsHuman()) {
        engine::Log::Record(engine::LogChannel::Info, "The rig needs to be humanoid for this script to work");
        SetEnabled(false);
    }
}

void PolyIk::Limb(engine::AvatarIKGoal goal, engine::AvatarIKHint hint, bool on,
                  const engine::Ref<engine::SceneObject>& target, const engine::Ref<engine::SceneObject>& pole,
                  float weight, float rotationWeight) {
    auto* t = target.Get();
    // A limb that is off or has no target writes nothing, so its weights in the animator are not
    // set to zero here.
    if (!on || t == nullptr) return;
    auto* animator = _animator.Get();
    animator->SetIKPositionWeight(goal, weight);
    animator->SetIKPosition(goal, t->GetTransform().Position());
    animator->SetIKRotation(goal, t->GetTransform().Rotation());
    animator->SetIKRotationWeight(goal, rotationWeight);
    // The pole is optional and shares the limb's position weight, so the bend fades in and out
    // together with the reach.
    if (auto* p = pole.Get()) {
        animator->SetIKHintPosition(hint, p->GetTransform().Position());
        animator->SetIKHintPositionWeight(hint, weight);
    }
}

void PolyIk::OnAnimatorIK(int /*layerIndex*/) {
    auto* animator = _animator.Get();
    // Limb uses the animator without a check of its own and relies on this one.
    if (animator == nullptr || !Enabled()) return;
    using Goal = engine::AvatarIKGoal;
    using Hint = engine::AvatarIKHint;
    Limb(Goal::LeftFoot, Hint::LeftKnee, leftFootIk, leftFootTarget, leftFootPole, leftFootWeight,
         rotationWeightLeftFoot);
    Limb(Goal::RightFoot, Hint::RightKnee, rightFootIk, rightFootTarget, rightFootPole, rightFootWeight,
         rotationWeightRightFoot);
    Limb(Goal::LeftHand, Hint::LeftElbow, leftHandIk, LeftHandTarget, LeftHandPole, leftHandWeight,
         rotationWeightLeftHand);
    Limb(Goal::RightHand, Hint::RightElbow, rightHandIk, rightHandTarget, rightHandPole, rightHandWeight,
         rotationWeightRightHand);
    if (auto* look = lookAtTarget.Get(); lookAtIk && look != nullptr) {
        // The second and last weights are fixed at zero; the three public fields set the others.
        animator->SetLookAtWeight(lookAtWeight, 0.0f, lookAtHeadWeight, LookAtEyesWeight, 0.0f);
        animator->SetLookAtPosition(look->GetTransform().Position());
    }
    for (const auto& offset : rotationOffsets) {
        if (!offset.enabled) continue;
        auto* bone = animator->GetBoneTransform(offset.bone);
        if (bone == nullptr) continue;
        animator->SetBoneLocalRotation(offset.bone, engine::Quaternion::Inverse(bone->LocalRotation()) *
                                                        engine::Quaternion::Euler(offset.rotationOffset));
    }
}

}  // namespace Hushvale
