/*
 * Runs the application for a chosen number of frames of a chosen length and checks what each frame
 * did: how many fixed steps ran, what the scaled and unscaled clocks show, and in which order the
 * hooks were called. Further tests add and remove hooks while a pass is running, through ids and
 * through subscriptions. The last one needs no frames and checks the seeded random source.
 */
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "support/app_fixture.hpp"
#include "support/engine_access.hpp"

namespace {

using engine::FrameSlot;
using engine::Time;

// Keeps the delta time seen in each step, because within a fixed step it must be the step length
// and not the length of the frame.
struct FixedCounter : engine::Component {
    int fixed = 0;
    std::vector<float> deltas;
    void FixedUpdate() override {
        ++fixed;
        deltas.push_back(Time::DeltaTime());
    }
};

class FrameTest : public testing_support::AppTest {};

TEST_F(FrameTest, FixedStepsAccumulateScaledTime) {
    struct Case {
        const char* name;
        float timeScale;
        double dt;
        int frames;
        int fixedSteps;
    };
    // Expected steps are the scaled time divided by 0.02 s, rounded down. Two frames of 0.05 s
    // give 0.1 s: two steps, then three with the rest carried over. The hitch of 1 s counts as a
    // third of a second, which holds 16 whole steps.
    const Case cases[] = {
        {"one step per 0.02 s frame", 1.0f, 0.02, 5, 5},
        {"half-length frames accumulate", 1.0f, 0.01, 4, 2},
        {"a long frame runs several steps and keeps the rest", 1.0f, 0.05, 2, 5},
        {"time scale 0 runs none", 0.0f, 0.02, 50, 0},
        {"half time scale halves the steps", 0.5f, 0.02, 4, 2},
        {"a hitch is capped at a third of a second", 1.0f, 1.0, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rest left by the case before. Added to the next case's time, it could produce
        // an extra step.
        testing_support::EngineAccess::Clock(*app).fixedAccumulator = 0;
        Time::SetTimeScale(c.timeScale);
        auto* counter = engine::CreateObject("counter")->AddComponent<FixedCounter>();
        Frames(c.frames, c.dt);
        EXPECT_EQ(counter->fixed, c.fixedSteps);
        for (float d : counter->deltas) EXPECT_FLOAT_EQ(d, 0.02f) << "delta time inside a fixed step is the step";
        engine::Destroy(&counter->Owner());
        // A frame of length zero completes the destruction without adding time, so the old counter
        // is gone before the next case starts.
        Frames(1, 0.0);
    }
}

TEST_F(FrameTest, ScaledAndUnscaledTimeAndTheFrameOrder) {
    std::vector<std::string> order;
    // Registered out of order on purpose: the sorted result can then come only from the slots, not
    // from the order of registration.
    for (auto slot : {FrameSlot::EndOfFrame, FrameSlot::Input, FrameSlot::Tweens, FrameSlot::FixedStep,
                      FrameSlot::Routines, FrameSlot::Render, FrameSlot::LateUpdate, FrameSlot::Update}) {
        app->AddFrameHook(slot, [&order, slot] { order.push_back(std::to_string(static_cast<int>(slot))); });
    }
    Time::SetTimeScale(0.5f);
    // At half scale 0.04 s becomes 0.02 s, just enough for a single fixed step.
    Frames(1, 0.04);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.04f);
    // With scale 0 the ten frames add nothing to the scaled clock, which stays at 0.02 s. The real
    // one gains 1 s and reaches 1.04 s, and frames are still counted.
    Time::SetTimeScale(0.0f);
    Frames(10, 0.1);
    EXPECT_NEAR(Time::TimeSinceStart(), 0.02, 1e-9);
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.04, 1e-9);
    EXPECT_EQ(Time::FrameCount(), 11);
    auto start = std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000);
    // The UTC clock has moved by 1040 ms, so it follows unscaled time.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(Time::UtcNow() - start).count(), 1040);
}

TEST_F(FrameTest, HooksMayRemoveThemselvesAndAddOthersDuringAPass) {
    int a = 0, b = 0, added = 0;
    engine::Application::HookId idA = 0;
    idA = app->AddFrameHook(FrameSlot::Update, [&] {
        ++a;
        app->RemoveFrameHook(idA);
        // Reached only in the first frame, as the hook has just removed itself. The new hook
        // therefore runs in frames two and three.
        app->AddFrameHook(FrameSlot::Update, [&] { ++added; });
    });
    app->AddFrameHook(FrameSlot::Update, [&] { ++b; });
    Frames(3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(added, 2) << "a hook added during a pass first runs in the next frame";
}

TEST_F(FrameTest, AHookSubscriptionRemovesItsHookEvenDuringAPass) {
    int a = 0, b = 0, c = 0;
    // The hooks capture these by reference, so they may be filled after the lambdas are made but
    // have to be set before the first frame.
    engine::Subscription hookB, hookC;
    engine::Subscription hookA = app->AddFrameHook(FrameSlot::Update, [&] {
        ++a;
        hookB.Reset();  // later in this pass: not called any more
    });
    hookB = app->AddFrameHook(FrameSlot::Update, [&] { ++b; });
    hookC = app->AddFrameHook(FrameSlot::Update, [&] {
        ++c;
        hookC.Reset();
    });
    Frames(1);
    // Assigning an empty handle removes the first hook, so its count stays at 1 through the next
    // two frames.
    hookA = {};
    Frames(2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 1);

    // Shares the counter a, which must still be 1 at the end: the hook may not carry over into the
    // restarted application.
    engine::Subscription outlives = app->AddFrameHook(FrameSlot::Update, [&] { ++a; });
    Restart();
    Frames(1);
    outlives.Reset();  // its application is gone
    EXPECT_EQ(a, 1);
}

TEST_F(FrameTest, SeededRandomSourcesRepeatAndRespectRanges) {
    engine::RandomSource x(42), y(42);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(x.Range(100, 200), y.Range(100, 200));
    bool sawMin = false;
    for (int i = 0; i < 2000; ++i) {
        int v = x.Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3) << "whole numbers are drawn from a half-open range";
        sawMin |= v == 0;
        // The float overload may return its upper bound, unlike the one for whole numbers.
        float f = x.Range(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_TRUE(sawMin);
    EXPECT_EQ(x.Range(5, 5), 5);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(x.Range(5, 1), 5);
    // The width of this range is 2^32 - 1, more than a signed 32-bit integer can hold.
    EXPECT_GE(x.Range(INT32_MIN, INT32_MAX), INT32_MIN);
}

}  // namespace
