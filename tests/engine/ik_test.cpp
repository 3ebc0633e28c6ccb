/*
 * Poses a default humanoid rig through inverse kinematics and measures where its bones end up. A
 * test fills in the Rig component and runs a frame; during that frame the animator calls the
 * component back, the component passes on its goals, and the solved pose can then be read from the
 * bone transforms. Goals therefore have to be set before Frames and bones read after it. The tests
 * cover goals within and out of reach, hints, partial weights, looking at a point and rigs that
 * are not complete.
 */
#include "engine/ik.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/animation.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::AvatarIKGoal;
using engine::AvatarIKHint;
using engine::HumanBodyBones;
using engine::Quaternion;
using engine::Vector3;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Sets what a rig component hands the animator in every IK pass.
struct Rig : engine::Component, engine::AnimatorIKReceiver {
    // By default a goal pulls fully on the position and leaves rotation and hint without effect.
    // The order of the fields matters, as one test fills them from a plain brace list.
    struct Goal {
        AvatarIKGoal goal = AvatarIKGoal::LeftHand;
        Vector3 position;
        Quaternion rotation = Quaternion::identity();
        float positionWeight = 1.0f;
        float rotationWeight = 0.0f;
        Vector3 hint;
        float hintWeight = 0.0f;
    };
    static Goal To(AvatarIKGoal g, const Vector3& p, float weight = 1.0f) {
        Goal goal;
        goal.goal = g;
        goal.position = p;
        goal.positionWeight = weight;
        return goal;
    }
    // Kept from frame to frame and sent again in each pass until a test changes it.
    std::vector<Goal> goals;
    bool lookAt = false;
    Vector3 lookTarget;
    float clamp = 0.0f;
    bool overrideNeck = false;
    // Lets a test prove that no pass took place, which the pose alone would not show.
    int passes = 0;

    // Finds the animator on its own object, so both components have to sit on the same one.
    // Weights are sent along with the positions each time, including those that are zero.
    void OnAnimatorIK(int) override {
        ++passes;
        auto* a = GetComponent<engine::Animator>();
        for (const auto& g : goals) {
            a->SetIKPosition(g.goal, g.position);
            a->SetIKPositionWeight(g.goal, g.positionWeight);
            a->SetIKRotation(g.goal, g.rotation);
            a->SetIKRotationWeight(g.goal, g.rotationWeight);
            const auto hint = static_cast<AvatarIKHint>(static_cast<int>(g.goal));  // same order: feet, hands
            a->SetIKHintPosition(hint, g.hint);
            a->SetIKHintPositionWeight(hint, g.hintWeight);
        }
        if (lookAt) {
            a->SetLookAtPosition(lookTarget);
            a->SetLookAtWeight(1.0f, 0.0f, 1.0f, 1.0f, clamp);
        }
        if (overrideNeck) a->SetBoneLocalRotation(HumanBodyBones::Neck, Quaternion::Euler(0, 0, 30));
    }
};

class IkTest : public testing_support::AppTest {
protected:
    // Builds the bones before the avatar is handed to the animator. All the pointers have to be
    // set again for a new application, because one test restarts and uses them straight away.
    void Started() override {
        character = engine::CreateObject("Streamer");
        avatar = engine::HumanoidAvatar::BuildDefaultRig(*character);
        animator = character->AddComponent<engine::Animator>();
        animator->SetAvatar(avatar);
        rig = character->AddComponent<Rig>();
    }
    // Dereferences the result, so it may be used only for bones the current avatar maps.
    engine::Transform& Bone(HumanBodyBones b) { return *animator->GetBoneTransform(b); }
    // The sum of both segment lengths, which is the greatest distance the end can have from the
    // upper joint.
    float Reach(HumanBodyBones upper, HumanBodyBones lower, HumanBodyBones end) {
        return Vector3::Distance(Bone(upper).Position(), Bone(lower).Position()) +
               Vector3::Distance(Bone(lower).Position(), Bone(end).Position());
    }

    engine::SceneObject* character = nullptr;
    std::shared_ptr<engine::HumanoidAvatar> avatar;
    engine::Animator* animator = nullptr;
    Rig* rig = nullptr;
};

TEST_F(IkTest, EachLimbReachesAReachableGoalWithinAMillimetre) {
    ASSERT_TRUE(animator->IsHuman());
    struct Case {
        AvatarIKGoal goal;
        HumanBodyBones end;
        Vector3 target;
    };
    // The targets are in world space, like the bone positions they are compared with, and each
    // lies within reach of its limb.
    const Case cases[] = {
        {AvatarIKGoal::LeftHand, HumanBodyBones::LeftHand, {-0.25f, 1.3f, 0.35f}},
        {AvatarIKGoal::RightHand, HumanBodyBones::RightHand, {0.1f, 1.1f, 0.4f}},
        {AvatarIKGoal::LeftFoot, HumanBodyBones::LeftFoot, {-0.15f, 0.3f, 0.3f}},
        {AvatarIKGoal::RightFoot, HumanBodyBones::RightFoot, {0.2f, 0.15f, -0.1f}},
    };
    for (const auto& c : cases) rig->goals.push_back(Rig::To(c.goal, c.target));
    // The targets move every frame: each pass starts from the animated pose, nothing piles up.
    for (int frame = 0; frame < 5; ++frame) {
        for (std::size_t i = 0; i < rig->goals.size(); ++i)
            rig->goals[i].position = cases[i].target + Vector3{0, 0.01f * static_cast<float>(frame), 0};
        Frames(1);
        for (std::size_t i = 0; i < rig->goals.size(); ++i)
            EXPECT_LT(Vector3::Distance(Bone(cases[i].end).Position(), rig->goals[i].position), 1e-3f)
                << "limb " << i << " frame " << frame;
    }
    // One pass for each frame, however many goals it carries.
    EXPECT_EQ(rig->passes, 5);
}

TEST_F(IkTest, AnUnreachableGoalStretchesTheLimbTowardsItWithoutNaN) {
    Frames(1);
    // Measured before any goal is set, to compare with the stretched arm afterwards.
    const float reach = Reach(HumanBodyBones::RightUpperArm, HumanBodyBones::RightLowerArm, HumanBodyBones::RightHand);
    // More than 3 m away on the ground plane, far beyond the length of an arm.
    const Vector3 target{3, 1.4f, 2};
    rig->goals.push_back(Rig::To(AvatarIKGoal::RightHand, target));
    Frames(1);
    const Vector3 shoulder = Bone(HumanBodyBones::RightUpperArm).Position();
    const Vector3 elbow = Bone(HumanBodyBones::RightLowerArm).Position();
    const Vector3 hand = Bone(HumanBodyBones::RightHand).Position();
    ASSERT_TRUE(Finite(elbow) && Finite(hand));
    EXPECT_NEAR(Vector3::Distance(shoulder, hand), reach, 1e-3f);  // fully straight, lengths kept
    const Vector3 towards = (target - shoulder).normalized();
    // A dot product of 0.99999 allows about a quarter of a degree. The elbow is checked too, since
    // the hand could point the right way with a bent arm.
    EXPECT_GT(Vector3::Dot((hand - shoulder).normalized(), towards), 0.99999f);
    EXPECT_GT(Vector3::Dot((elbow - shoulder).normalized(), towards), 0.99999f);

    // Goals on the joint itself or not finite leave the pose alone instead of breaking it.
    rig->goals[0].position = shoulder;
    Frames(1);
    // One NaN would spread through every later calculation on the arm, so such a goal has to be
    // ignored.
    rig->goals[0].position = {NAN, 0, 0};
    Frames(1);
    EXPECT_TRUE(Finite(Bone(HumanBodyBones::RightHand).Position()));
    EXPECT_TRUE(Finite(Bone(HumanBodyBones::RightLowerArm).Position()));
}

TEST_F(IkTest, TheHintChoosesTheBendAndRotationWeightTurnsTheEnd) {
    const Vector3 target{-0.45f, 1.0f, 0.2f};
    const Quaternion palmDown = Quaternion::Euler(0, 0, -90);
    // Flips the hint between z = -0.5, behind the character, and z = 0.5, in front of it, with the
    // same hand target.
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        // The values in order: goal, position, rotation, position weight, rotation weight, hint
        // and hint weight.
        rig->goals = {{AvatarIKGoal::LeftHand, target, palmDown, 1.0f, 1.0f, {-0.4f, 1.3f, -0.5f * side}, 1.0f}};
        Frames(1);
        const Vector3 shoulder = Bone(HumanBodyBones::LeftUpperArm).Position();
        const Vector3 elbow = Bone(HumanBodyBones::LeftLowerArm).Position();
        EXPECT_LT(Vector3::Distance(Bone(HumanBodyBones::LeftHand).Position(), target), 1e-3f);
        // The elbow bends out on the hint's side of the shoulder-to-hand line.
        const Vector3 line = (target - shoulder).normalized();
        // Removes the part that runs along the line from shoulder to hand. What remains is the
        // direction in which the elbow sticks out.
        const Vector3 bend = (elbow - shoulder) - line * Vector3::Dot(elbow - shoulder, line);
        // With side 1 the hint has a negative z, so bend.z must be negative as well and the
        // product positive.
        EXPECT_GT(bend.z * -side, 0.01f);
        EXPECT_LT(Quaternion::Angle(Bone(HumanBodyBones::LeftHand).Rotation(), palmDown), 0.01f);
    }
    // Half the weight: halfway from where the hand was.
    Restart();
    Frames(1);
    // Read after the restart and before a goal is set, so it is the hand's position without any
    // pull.
    const Vector3 rest = Bone(HumanBodyBones::LeftHand).Position();
    rig->goals = {Rig::To(AvatarIKGoal::LeftHand, target, 0.5f)};
    Frames(1);
    EXPECT_LT(Vector3::Distance(Bone(HumanBodyBones::LeftHand).Position(), Vector3::Lerp(rest, target, 0.5f)), 1e-3f);
}

TEST_F(IkTest, LookAtTurnsTheHeadWithinItsClampAndBoneOverridesApply) {
    const Vector3 target{2, 1.65f, 2};  // 45 degrees to the right, level with the head
    rig->lookAt = true;
    rig->lookTarget = target;
    rig->overrideNeck = true;
    Frames(1);
    const auto& head = Bone(HumanBodyBones::Head);
    const Vector3 want = (target - head.Position()).normalized();
    // The neck is rolled by 30 degrees in the same pass and the head still has to face the target,
    // so the override must not spoil the aim. The limit of 0.9999 allows about 0.8 degrees.
    EXPECT_GT(Vector3::Dot(head.Forward(), want), 0.9999f);
    EXPECT_EQ(Bone(HumanBodyBones::Neck).LocalRotation(), Quaternion::Euler(0, 0, 30));
    // The eye is aimed from its own position, which differs from that of the head.
    EXPECT_GT(Vector3::Dot(Bone(HumanBodyBones::LeftEye).Forward(),
                           (target - Bone(HumanBodyBones::LeftEye).Position()).normalized()),
              0.9999f);

    // Switched off because the roll of the neck would count towards the angle measured below.
    rig->overrideNeck = false;
    // The clamp leaves an eighth of 180 degrees. The target is 45 degrees away, so the head must
    // stop at the limit.
    rig->clamp = 0.875f;  // at most 22.5 degrees
    Frames(1);
    EXPECT_NEAR(Quaternion::Angle(Bone(HumanBodyBones::Head).Rotation(), Quaternion::identity()), 22.5f, 0.1f);
}

TEST_F(IkTest, OnlyACompleteRigIsHumanoid) {
    EXPECT_TRUE(animator->IsHuman());
    // A copy, because the original avatar is shared and is needed intact for the next variant.
    auto partial = std::make_shared<engine::HumanoidAvatar>(*avatar);
    partial->mapped[static_cast<std::size_t>(HumanBodyBones::LeftFoot)] = false;
    animator->SetAvatar(partial);
    EXPECT_FALSE(animator->IsHuman());
    auto broken = std::make_shared<engine::HumanoidAvatar>(*avatar);
    // The bone counts as mapped, but its path leads to no object in the hierarchy, so a check of
    // the flags alone would not notice.
    broken->Map(HumanBodyBones::Head, "Hips/Nowhere");
    animator->SetAvatar(broken);
    EXPECT_FALSE(animator->IsHuman());
    animator->SetAvatar(nullptr);
    EXPECT_FALSE(animator->IsHuman());
    Frames(1);
    // The counter is still 0 because this was the first frame and the avatar had been taken away
    // before it.
    EXPECT_EQ(rig->passes, 0);  // no IK pass without a humanoid rig

    std::string error;
    // Reading accepts a map with only two bones; whether the rig is complete is a separate
    // question, answered by IsValid. The error argument may be left out.
    auto fromContent = engine::HumanoidAvatar::FromJson(nlohmann::json{{"Hips", "Hips"}, {"Head", "Hips/Head"}});
    ASSERT_TRUE(fromContent);
    EXPECT_EQ(fromContent->PathOf(HumanBodyBones::Head), "Hips/Head");
    EXPECT_FALSE(fromContent->IsValid());
    // A name that is not a known bone makes the whole read fail and puts the reason in the string.
    EXPECT_FALSE(engine::HumanoidAvatar::FromJson(nlohmann::json{{"Tail", "x"}}, &error));
    EXPECT_EQ(error, "unknown bone \"Tail\"");
}

}  // namespace
