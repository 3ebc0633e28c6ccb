#include "game/flow/confetti_behaviour.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace {

using Hushvale::ConfettiBehaviour;

class ConfettiBehaviourTest : public testing_support::AppTest {
protected:
    engine::ParticleSystem* Emitter(const char* name) {
        auto* e = engine::CreateObject(name, root)->AddComponent<engine::ParticleSystem>();
        e->main.playOnAwake = false;
        e->main.loop = false;
        return e;
    }
    void Started() override {
        root = engine::CreateObject("Confetti");
        confetti = root->AddComponent<ConfettiBehaviour>();
        a = Emitter("A");
        b = Emitter("B");
        c = Emitter("C");
        confetti->_batches = {{{a}, 0.0f}, {{b}, 0.005f}, {{c}, 0.5f}};
        confetti->_delayAfterSequence = 0.01f;
        ConfettiBehaviour::LaunchEnd.Subscribe([this] { endFrame = app->Clock().frameCount; });
        Frames(1);
    }
    engine::SceneObject* root = nullptr;
    ConfettiBehaviour* confetti = nullptr;
    engine::ParticleSystem *a = nullptr, *b = nullptr, *c = nullptr;
    std::int64_t endFrame = -1;
};

TEST_F(ConfettiBehaviourTest, ShortDelaysTakeNoFrameAndLongOnesWaitInGameTime) {
    EXPECT_TRUE(ConfettiBehaviour::SceneHasConfetti());
    const auto launchFrame = app->Clock().frameCount;
    ConfettiBehaviour::Launch();
    // The first two batches (0 s and 0.005 s) play at once, in the launch itself.
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_FALSE(c->IsPlaying());
    int frames = 0;
    while (!c->IsPlaying() && frames < 100) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 25);  // 0.5 s of 0.02 s frames
    // 0.01 s after the last batch is no wait either: the end comes in the same frame.
    EXPECT_EQ(endFrame, app->Clock().frameCount);
    EXPECT_GT(endFrame, launchFrame);
}

TEST_F(ConfettiBehaviourTest, ALaunchDuringABurstRestartsItAndADisabledComponentIgnoresLaunches) {
    ConfettiBehaviour::Launch();
    Frames(10);
    ConfettiBehaviour::Launch();  // starts over: the third batch waits another 0.5 s
    Frames(20);
    EXPECT_EQ(endFrame, -1);
    Frames(6);
    EXPECT_NE(endFrame, -1);

    confetti->SetEnabled(false);
    EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
    a->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
    ConfettiBehaviour::Launch();
    EXPECT_FALSE(a->IsPlaying());
}

}  // namespace
