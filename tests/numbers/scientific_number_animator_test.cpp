/*
 * Drives ScientificNumberAnimator, which counts a ScientificFloat towards a target and writes it
 * into an engine text. A test starts a count with UpdateValue and then advances the app frame by
 * frame, since a timed count moves only on ticks. The checks cover the text after given frames,
 * when callbacks and completion events run, and how many routines remain. Most tests format with
 * Exact, so that two different values cannot pass as the same shortened text.
 */
#include "numbers/scientific_number_animator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine.hpp"
#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "support/app_fixture.hpp"

namespace {

using Scivex::FloatingPoint::ScientificFloat;
using Scivex::FloatingPoint::ScientificNumberAnimator;
using SF = ScientificFloat;

// Every digit the value holds, so a text tells exactly which value was shown.
std::string Exact(const SF& value) { return value.ToString(); }

class NumberAnimatorTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        label = engine::CreateObject("Coins");
        text = label->AddComponent<engine::Text>();
    }
    // Counts the routines of the whole app, so zero shows that no count was left behind by any
    // animator in the test.
    std::size_t Running() { return app->Service<engine::RoutineRunner>().RunningCount(); }

    engine::SceneObject* label = nullptr;
    engine::Text* text = nullptr;
};

TEST_F(NumberAnimatorTest, ShowsTheValueAtOnceThroughItsFormatter) {
    ScientificNumberAnimator animator(text, SF(12345));
    EXPECT_EQ(text->text, "12.35k");
    // Changing the formatter redraws the current value inside the call, with no frame in between.
    animator.SetFormat(Exact);
    EXPECT_EQ(text->text, "1.2345E+4");
}

// No frame is ticked here, so whatever is observed happened within UpdateValue itself.
TEST_F(NumberAnimatorTest, ATimerOfZeroOrLessJumpsInsideTheCall) {
    for (const float timer : {0.0f, -1.0f}) {
        SF start(5);
        int changes = 0;
        start.PropertyChanged().Subscribe([&changes] { ++changes; });
        ScientificNumberAnimator animator(text, start, Exact);
        bool done = false;
        animator.UpdateValue(SF(2.5f, 3), timer, [&] {
            done = true;
            EXPECT_EQ(text->text, "2.5E+3") << "the target is shown before the callback";
        });
        EXPECT_TRUE(done) << timer;
        // The value given at construction is the one landed on, in place.
        EXPECT_TRUE(SameInstance(animator.GetValue(), start)) << timer;
        EXPECT_EQ(start.ToString(), "2.5E+3") << timer;
        // One event for the prefix, 5 to 2.5, and one for the power, 0 to 3, both on the caller's
        // own instance.
        EXPECT_EQ(changes, 2) << timer;
        EXPECT_EQ(Running(), 0u) << timer;
    }
}

// An eighth of a second is exact in binary, so the eight steps add up to exactly 1 and the texts
// can be compared without tolerance: the first frame shows 100 x 0.125 = 12.5.
TEST_F(NumberAnimatorTest, StepsLinearlyByTheScaledFrameTime) {
    ScientificNumberAnimator animator(text, SF(), Exact);
    bool done = false;
    animator.UpdateValue(SF(100), 1.0f, [&done] { done = true; });
    EXPECT_EQ(text->text, "0E+0") << "nothing moves inside the call";
    engine::Time::SetTimeScale(0.5f);  // 0.25 s frames count 0.125 s each: eight frames
    const std::vector<std::string> want = {"1.25E+1", "2.5E+1", "3.75E+1", "5E+1",
                                           "6.25E+1", "7.5E+1", "8.75E+1", "1E+2"};
    for (std::size_t frame = 0; frame < want.size(); ++frame) {
        EXPECT_FALSE(done) << "frame " << frame;
        app->Tick(0.25);
        EXPECT_EQ(text->text, want[frame]) << "frame " << frame;
    }
    EXPECT_TRUE(done);
}

// With 0.03 s frames the fourth reaches 0.12 s, past the end, and must show the target rather than
// run beyond it. With 0.01 s frames the rounding error of the sum must not leak into the final
// value.
TEST_F(NumberAnimatorTest, TheLastFrameShowsExactlyTheTarget) {
    // 0.03 s frames overshoot a 0.1 s count; 0.01 s frames sum ten rounded steps.
    for (const double dt : {0.03, 0.01}) {
        SF start(1);
        ScientificNumberAnimator animator(text, start, Exact);
        const SF to(7.77777f, 9);
        bool done = false;
        std::string before;
        animator.UpdateValue(to, 0.1f, [&done] { done = true; });
        // The frame limit keeps a count that does not finish from looping forever; the assertion
        // below then reports it.
        for (int frame = 0; frame < 100 && !done; ++frame) {
            before = text->text;
            app->Tick(dt);
        }
        ASSERT_TRUE(done) << dt;
        EXPECT_EQ(text->text, Exact(to)) << dt;
        EXPECT_NE(before, Exact(to)) << dt << ": the frame before the last still showed a step";
        EXPECT_EQ(animator.GetValue().ToString(), to.ToString()) << dt;
        // The target's parts are copied into the animator's own instance, so later counts do not
        // write into the value the caller passed.
        EXPECT_FALSE(SameInstance(animator.GetValue(), to)) << dt;
    }
}

// The second count starts from 50 and covers half its time in one frame, which puts it midway to
// 10, at 30. Stopping the first count does not drop its callback: it stays subscribed and runs, in
// order, when the second count completes.
TEST_F(NumberAnimatorTest, ANewCountStopsTheOldOneAndBothCallbacksRunWhenItFinishes) {
    ScientificNumberAnimator animator(text, SF(), Exact);
    std::vector<int> calls;
    animator.UpdateValue(SF(100), 1.0f, [&calls] { calls.push_back(1); });
    Frames(2, 0.25);
    ASSERT_EQ(text->text, "5E+1");
    animator.UpdateValue(SF(10), 0.5f, [&calls] { calls.push_back(2); });
    app->Tick(0.25);
    EXPECT_EQ(text->text, "3E+1") << "counts from where the first one was";
    EXPECT_TRUE(calls.empty());
    app->Tick(0.25);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    Frames(6, 0.25);  // past the end of the first count
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(text->text, "1E+1");
    EXPECT_EQ(Running(), 0u);
}

// The callback starts a count while the previous one is still completing, so the animator must
// already have let go of the old routine or it would lose track of the new one. The jump to 7 then
// stops the count to 100 and releases callbacks 2 and 3 together; the eight extra frames outlast
// that count and would reveal it still running.
TEST_F(NumberAnimatorTest, ACountStartedFromACompletionCallbackIsStoppedLikeAnyOther) {
    // The first count ends inside the call, or on a frame.
    for (const float first : {0.0f, 0.25f}) {
        ScientificNumberAnimator animator(text, SF(), Exact);
        std::vector<int> calls;
        animator.UpdateValue(SF(5), first, [&] {
            calls.push_back(1);
            animator.UpdateValue(SF(100), 1.0f, [&calls] { calls.push_back(2); });
        });
        Frames(2, 0.25);
        animator.UpdateValue(SF(7), 0.0f, [&calls] { calls.push_back(3); });
        Frames(8, 0.25);
        EXPECT_EQ(text->text, "7E+0") << first;
        EXPECT_EQ(calls, (std::vector<int>{1, 2, 3})) << first;
        EXPECT_EQ(Running(), 0u) << first;
    }
}

// Dispose raises completion early without stopping the routine, so completion is raised again when
// the count really ends. The callback given to UpdateValue is removed after its first run, while
// the UpdateComplete subscriber stays and hears both.
TEST_F(NumberAnimatorTest, DisposeRunsPendingCallbacksAndTheCountCarriesOn) {
    ScientificNumberAnimator animator(text, SF(), Exact);
    int completions = 0;
    animator.UpdateComplete().Subscribe([&completions] { ++completions; });
    int calls = 0;
    animator.UpdateValue(SF(100), 0.5f, [&calls] { ++calls; });
    animator.Dispose();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completions, 1);
    Frames(2, 0.25);
    EXPECT_EQ(text->text, "1E+2");
    EXPECT_EQ(calls, 1) << "the callback ran once and left";
    EXPECT_EQ(completions, 2);
}

// A count whose text is switched off or destroyed ends without reporting completion, so code
// waiting on that event is not called.
TEST_F(NumberAnimatorTest, TheCountStopsWithItsText) {
    struct Case {
        const char* name;
        std::function<void(engine::SceneObject*)> end;
        bool textRemains;
    };
    const std::vector<Case> cases = {
        {"deactivated", [](engine::SceneObject* o) { o->SetActive(false); }, true},
        {"destroyed", [](engine::SceneObject* o) { engine::Destroy(o); }, false},
    };
    for (const Case& c : cases) {
        auto* owner = engine::CreateObject(c.name);
        auto* shown = owner->AddComponent<engine::Text>();
        ScientificNumberAnimator animator(shown, SF(), Exact);
        int completions = 0;
        animator.UpdateComplete().Subscribe([&completions] { ++completions; });
        // An empty callback is accepted; completion is watched through the event instead.
        animator.UpdateValue(SF(100), 1.0f, {});
        app->Tick(0.25);
        c.end(owner);
        Frames(8, 0.25);
        EXPECT_EQ(completions, 0) << c.name;
        EXPECT_EQ(Running(), 0u) << c.name;
        // After destruction the shown pointer must not be read. The deactivated text keeps the
        // value of its single frame, a quarter of 100.
        if (c.textRemains) {
            EXPECT_EQ(shown->text, "2.5E+1") << c.name;
        }
    }
}

// The routine outlives the animator: it still reaches the target and runs the callback. What the
// count needs must therefore not be owned by the animator object alone.
TEST_F(NumberAnimatorTest, DestroyingTheAnimatorMidCountIsSafe) {
    auto animator = std::make_unique<ScientificNumberAnimator>(text, SF(), Exact);
    bool done = false;
    animator->UpdateValue(SF(100), 0.5f, [&done] { done = true; });
    app->Tick(0.25);
    animator.reset();
    Frames(2, 0.25);
    EXPECT_TRUE(done);
    EXPECT_EQ(text->text, "1E+2");
}

}  // namespace
