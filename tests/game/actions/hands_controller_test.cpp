/*
 * Drives a pair of hands through path walks, pauses, grabs and releases, and checks where they are
 * on particular frames. The setup registers both hands with a controller and shows them; tests
 * then either command the right hand directly or go through the controller, whose pause and resume
 * act on the hands and on its timer for success words. Durations are turned into frames of 1/64 s,
 * and many checks sit one frame before and one after an event to pin its timing. Each hand's
 * starting position is its rest, the place a release returns to.
 */
#include "game/actions/hands_controller.hpp"

#include <gtest/gtest.h>

#include "actions_fixture.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;
using actions_testing::ExpectNear;

class HandsControllerTest : public ActionsTest {
protected:
    void Started() override {
        right = MakeHand("RightHand", {0.5f, 1, -1});
        left = MakeHand("LeftHand", {-0.5f, 1, -1});
        auto* object = engine::CreateObject("Hands");
        // The object stays inactive while the dictionary is filled, so that both hands are already
        // registered when the controller is activated.
        object->SetActive(false);
        hands = object->AddComponent<HandsController>();
        hands->_hands.m_dict.Add(HandType::Right, right);
        hands->_hands.m_dict.Add(HandType::Left, left);
        object->SetActive(true);
        // Needed because a controller starts with its hands hidden.
        hands->Toggle(true);
    }
    static HandBehaviour* MakeHand(const std::string& name, engine::Vector3 rest) {
        auto* object = engine::CreateObject(name);
        object->GetTransform().SetPosition(rest);
        return object->AddComponent<HandBehaviour>();
    }
    engine::Vector3 At() const { return right->GetTransform().Position(); }

    HandsController* hands = nullptr;
    HandBehaviour* right = nullptr;
    HandBehaviour* left = nullptr;
    const engine::Vector3 A{0, 0, 0}, B{1, 0, 0}, C{2, 0, 0}, D{3, 0, 0};
};

TEST_F(HandsControllerTest, ControllerStartsHiddenAndTheHandsRememberTheirRest) {
    auto* object = engine::CreateObject("Second");
    auto* hand = MakeHand("Hand", {1, 2, 3});
    object->SetActive(false);
    auto* second = object->AddComponent<HandsController>();
    second->_hands.m_dict.Add(HandType::Right, hand);
    // Called by hand, since this object is never activated.
    second->Initialize();
    EXPECT_FALSE(hand->Owner().ActiveSelf());
    ExpectNear(hand->InitialPosition(), {1, 2, 3});
    // Only a right hand was registered, and asking for an absent one throws instead of returning
    // null.
    EXPECT_THROW(second->LeftHand(), std::out_of_range);
}

// 4 points over 2 s: every segment 0.5 s; the first pass walks 4 segments, every later pass 3,
// turning round on the end it reached: A B C D, C B A, B C D, C B ...
TEST_F(HandsControllerTest, PathWalkTakesEqualSegmentsAndAlternatesDirection) {
    right->MovePath(Path({A, B, C, D}), 2.0f, false);
    EXPECT_TRUE(right->MovingOnPath());
    // The hand sets off from its rest, so reaching A is a segment in its own right. The far ends D
    // and A appear once per turn, as the walk does not stop on them for an extra segment.
    const std::vector<engine::Vector3> ends = {A, B, C, D, C, B, A, B, C, D, C};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(i);
        Frames(16);  // half-way: between the previous point and this one
        EXPECT_GT(engine::Vector3::Distance(At(), ends[i]), 0.1f);
        Frames(16);
        ExpectNear(At(), ends[i]);
    }
}

TEST_F(HandsControllerTest, PauseFreezesTheSegmentAndResumeFinishesItInTheSameDirection) {
    right->MovePath(Path({A, B, C, D}), 2.0f, false);
    right->ChangeAnimation(HandAnimationType::Tap, 0.1f);
    // 32 frames take the hand from rest to A, and 16 more cover half of the way to B, hence x near
    // 0.5.
    Frames(32 + 16);  // half-way from A to B
    hands->Pause();
    const auto frozen = At();
    EXPECT_NEAR(frozen.x, 0.5f, 0.05f);
    EXPECT_EQ(right->CurrentAnimation(), HandAnimationType::Idle);
    EXPECT_EQ(right->LastAnimation(), HandAnimationType::Tap);
    Frames(100);
    ExpectNear(At(), frozen);

    hands->Resume();
    EXPECT_EQ(right->CurrentAnimation(), HandAnimationType::Tap);
    // Only the remaining 16 frames of the segment are needed. Had the segment started over,
    // reaching B would take 32.
    Frames(16);
    ExpectNear(At(), B);
    Frames(32);
    ExpectNear(At(), C);
}

TEST_F(HandsControllerTest, ReleaseDuringAWalkReturnsToRestInHalfASecond) {
    right->MovePath(Path({A, B, C, D}), 2.0f, false);
    // Eight frames into the segment from A to B, so the hand is released between two points.
    Frames(40);
    int arrived = 0;
    right->Release([&] { ++arrived; });
    EXPECT_FALSE(right->MovingOnPath());
    // The return takes 0.5 s, or 32 frames, and the callback comes on the last of them, once.
    Frames(31);
    EXPECT_EQ(arrived, 0);
    Frames(1);
    EXPECT_EQ(arrived, 1);
    ExpectNear(At(), right->InitialPosition());
    Frames(100);  // the walk does not come back
    ExpectNear(At(), right->InitialPosition());
}

TEST_F(HandsControllerTest, GetTurnsFirstThenMovesAndANewGetCancelsTheRunningOne) {
    auto* turned = Anchor("Turned", {1, 1, 1});
    turned->GetTransform().SetRotation(engine::Quaternion::Euler(0, 90, 0));
    auto* other = Anchor("Other", {-1, 0, 0});
    int first = 0, second = 0;

    right->Get(turned, [&] { ++first; });
    // 0.3 s is 19.2 frames, so after 19 the turn is still running and the position must be
    // untouched.
    Frames(19);  // the turn takes 0.3 s; the hand has not moved
    ExpectNear(At(), {0.5f, 1, -1});
    Frames(40);
    ExpectNear(At(), {1, 1, 1});
    EXPECT_EQ(first, 1);
    EXPECT_NEAR(engine::Quaternion::Angle(right->GetTransform().Rotation(), turned->GetTransform().Rotation()), 0,
                0.1f);

    // Cancelled while turning, and while moving.
    for (int phase : {10, 30}) {
        SCOPED_TRACE(phase);
        first = second = 0;
        right->Get(turned, [&] { ++first; });
        Frames(phase);
        right->Get(other, [&] { ++second; });
        Frames(80);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
        ExpectNear(At(), {-1, 0, 0});
    }
}

TEST_F(HandsControllerTest, SuccessWordsOnlyWhilePerformingAndAFullIntervalAfterResume) {
    hands->Resume();
    // The interval is 3 s, or 192 frames: none may appear after 191, and one must have by 193.
    Frames(64 * 3 - 1);
    EXPECT_EQ(hands->WordsShot(), 0);
    Frames(2);
    EXPECT_EQ(hands->WordsShot(), 1);

    Frames(64 * 2);  // 2 s into the next interval
    hands->Pause();
    Frames(64 * 10);
    EXPECT_EQ(hands->WordsShot(), 1);

    hands->Resume();  // the timer starts again from nothing
    // If the 2 s gathered before the pause had been kept, the next word would come after about 64
    // frames. None within 190 shows that the count began again.
    Frames(64 * 3 - 2);
    EXPECT_EQ(hands->WordsShot(), 1);
    Frames(3);
    EXPECT_EQ(hands->WordsShot(), 2);

    hands->OnGameCompleted();
    Frames(64 * 10);
    EXPECT_EQ(hands->WordsShot(), 2);
}

TEST_F(HandsControllerTest, FingerParticlesPlayByIndexAndAnOutOfRangeIndexThrows) {
    auto* particles = engine::CreateObject("Finger", &right->Owner())->AddComponent<engine::ParticleSystem>();
    // Automatic play is off, so that the playing state checked below comes from the call under
    // test.
    particles->main.playOnAwake = false;
    right->_fingerParticles = {particles};
    right->PlayFingerParticle(0);
    EXPECT_TRUE(particles->IsPlaying());
    EXPECT_THROW(right->PlayFingerParticle(1), std::out_of_range);
    // A negative index is refused in the same way as one past the end.
    EXPECT_THROW(right->PlayFingerParticle(-1), std::out_of_range);
}

TEST_F(HandsControllerTest, AnimationStatesCrossFadeByName) {
    auto controller = std::make_shared<engine::AnimatorController>();
    engine::AnimatorLayer layer;
    // The state names match the animation types, since the hand picks a state by name.
    for (const char* name : {"Idle", "Tap", "SingleTap", "Scratch"}) {
        auto clip = std::make_shared<engine::AnimationClip>();
        clip->name = name;
        clip->SetLength(1.0f);
        layer.states.push_back({name, clip, 1.0f, {}});
    }
    controller->layers.push_back(layer);
    auto* animator = right->Owner().AddComponent<engine::Animator>();
    animator->SetController(controller);
    // The animator was added after the hand had been set up, so the hand is initialised again
    // before it is asked to change state.
    right->Initialize();
    right->ChangeAnimation(HandAnimationType::Scratch, 0.1f);
    // 20 frames are about 0.31 s, well past the 0.1 s cross-fade, so the new state has fully taken
    // over.
    Frames(20);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Scratch"));
    right->ChangeAnimation(HandAnimationType::Idle, 0.1f);
    EXPECT_EQ(right->LastAnimation(), HandAnimationType::Scratch);
}

}  // namespace
