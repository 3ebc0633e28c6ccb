/*
 * Checks the screen fade: BeginTransition covers the screen by raising the image's alpha to 1, and
 * EndTransition reveals it again and hides the object. Each takes an optional callback that runs
 * when its fade is done. The fixture sets 0.4 s for covering and 1 s for revealing, and the tests
 * turn counted frames of 0.02 s into durations.
 */
#include "game/flow/crossfade_behaviour.hpp"

#include <gtest/gtest.h>

#include "engine/time.hpp"
#include "support/app_fixture.hpp"

namespace {

using Hushvale::CrossfadeBehaviour;

class CrossfadeBehaviourTest : public testing_support::AppTest {
protected:
    static constexpr double kFrame = 0.02;
    void Started() override {
        auto* object = engine::CreateObject("Fade");
        object->AddComponent<engine::RectTransform>()->Stretch();
        object->AddComponent<engine::Image>()->color = engine::Color{0.2f, 0.1f, 0.3f, 1};
        fade = object->AddComponent<CrossfadeBehaviour>();
        fade->CrossfadeIn = 0.4f;
        fade->CrossfadeOut = 1.0f;
    }
    float Alpha() { return fade->Image()->color.a; }
    // Frames until the flag is set, at most 500.
    int FramesUntil(const bool& flag) {
        // 500 frames are 10 s, far longer than either fade. A callback that never comes thus ends
        // in a failed duration check instead of an endless loop.
        int n = 0;
        while (!flag && n < 500) {
            app->Tick(kFrame);
            ++n;
        }
        return n;
    }
    CrossfadeBehaviour* fade = nullptr;
};

TEST_F(CrossfadeBehaviourTest, StartsHiddenCoversInRealTimeAndKeepsTheAuthoredColour) {
    EXPECT_FALSE(fade->Owner().ActiveSelf());
    EXPECT_EQ(CrossfadeBehaviour::Instance(), fade);
    engine::Time::SetTimeScale(0.0f);  // the fade ignores the game's time scale
    bool covered = false;
    fade->BeginTransition([&] { covered = true; });
    EXPECT_TRUE(fade->Owner().ActiveSelf());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    const int frames = FramesUntil(covered);
    // 0.4 s is 20 frames. One frame of slack allows for where the end falls, and the tiny extra
    // for rounding.
    EXPECT_NEAR(frames * kFrame, 0.4, kFrame + 1e-6);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_FLOAT_EQ(fade->Image()->color.r, 0.2f);
}

TEST_F(CrossfadeBehaviourTest, RevealFromHalfCoverTakesHalfTheRevealTime) {
    fade->BeginTransition(nullptr);
    Frames(40);
    // The cover is complete by now, so alpha is set by hand. The reveal time scales with the alpha
    // it starts from: 0.5 of 1 s is 0.5 s, or 25 frames.
    fade->Image()->color.a = 0.5f;
    bool clear = false;
    fade->EndTransition([&] { clear = true; });
    const int frames = FramesUntil(clear);
    EXPECT_NEAR(frames * kFrame, 0.5, kFrame + 1e-6);
    EXPECT_FALSE(fade->Owner().ActiveSelf());
}

TEST_F(CrossfadeBehaviourTest, CoveringDuringARevealFinishesTheRevealFirstThenCoversFromClear) {
    fade->BeginTransition(nullptr);
    Frames(40);
    bool revealDone = false;
    bool hiddenWhenDone = false;
    fade->EndTransition([&] {
        revealDone = true;
        hiddenWhenDone = !fade->Owner().ActiveSelf();
    });
    // 0.2 s into a 1 s reveal, so the screen is still partly covered.
    Frames(10);
    ASSERT_FALSE(revealDone);
    ASSERT_GT(Alpha(), 0.0f);
    // The running reveal is completed inside this call: its callback runs while the object is
    // hidden, and only then is the object shown again at alpha 0. The callback has to record the
    // hidden state itself, since it is gone when the call returns.
    fade->BeginTransition(nullptr);
    EXPECT_TRUE(revealDone);
    EXPECT_TRUE(hiddenWhenDone);
    EXPECT_TRUE(fade->Owner().ActiveSelf());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
}

TEST_F(CrossfadeBehaviourTest, ASecondFadeDestroysItself) {
    // The Ref turns false once its object is destroyed, which a raw pointer could not tell.
    engine::Ref<engine::SceneObject> other(engine::CreateObject("Fade2"));
    other->AddComponent<engine::Image>();
    other->AddComponent<CrossfadeBehaviour>();
    Frames(1);
    EXPECT_FALSE(other);
    EXPECT_EQ(CrossfadeBehaviour::Instance(), fade);
}

}  // namespace
