/*
 * Tests how coroutine routines are started, resumed, nested, stopped and destroyed by the routine
 * runner. Small coroutines record what they saw through references to a test's locals: a step
 * count, a frame number, a trace or a flag set when the coroutine frame dies. A test starts them
 * on the runner, advances the app with Frames, then compares those records with exact frame
 * numbers or counts. Start itself runs the first step, so a routine that yields once per frame has
 * counted 1 + n steps after n frames. Because the runner keeps coroutine frames that refer to
 * locals, endless routines are stopped before those locals go out of scope.
 */
#include "engine/routine.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "support/app_fixture.hpp"

namespace routine_keys {
// Shares the method name Run with the next type, so the key test can show that the enclosing type
// takes part in a routine's key.
struct Alpha {
    static engine::Routine Run() { co_return; }
};
struct Beta {
    static engine::Routine Run() { co_return; }
};
engine::Routine Other() { co_return; }
}  // namespace routine_keys

namespace {

using engine::NextFrame;
using engine::Routine;
using engine::RoutineHandle;
using engine::Time;
using engine::WaitInstruction;

// Routines is the fallback: a resume counts as such when it is neither inside a fixed step nor
// after LateUpdate of the same frame.
enum class Place { Routines, FixedStep, EndOfFrame };

// Records the frame of its last LateUpdate, so a resume can tell whether it ran after it.
struct LateProbe : engine::Component {
    std::int64_t lateFrame = 0;
    void LateUpdate() override { lateFrame = Time::FrameCount(); }
};

// Runs a piece of code in its first Update.
struct OnFirstUpdate : engine::Component {
    std::function<void()> run;
    void Update() override {
        // Empties run before the call, so later Updates find nothing to run and the code executes
        // once.
        if (run) std::exchange(run, nullptr)();
    }
};

// Frame 0 means the routine has not resumed; the cases expect real resumes from frame 1 on.
struct Seen {
    std::int64_t frame = 0;
    Place place = Place::Routines;
};

// Resumes once and classifies the moment. The fixed step is tested first; after that, a probe
// whose last LateUpdate has the current frame number shows that LateUpdate has already run, which
// only the end-of-frame pass should see.
Routine YieldOnce(WaitInstruction instruction, Seen& seen, const LateProbe& probe) {
    co_yield std::move(instruction);
    seen.frame = Time::FrameCount();
    seen.place = Time::InFixedStep()             ? Place::FixedStep
                 : probe.lateFrame == seen.frame ? Place::EndOfFrame
                                                 : Place::Routines;
}

// Lives as a local of a coroutine, so its destructor reports the moment the coroutine frame is
// destroyed, whether the body finished or was stopped halfway. The flag it points to must outlive
// that frame.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

// Counts one step inside Start and one per resume, and ends only when somebody stops it. The count
// thus tells exactly in which frames the runner resumed it.
Routine CountFrames(int& steps, bool& destroyed) {
    Guard guard{&destroyed};
    for (;;) {
        ++steps;
        co_yield NextFrame{};
    }
}

class Countdown final : public engine::CustomYieldInstruction {
public:
    explicit Countdown(int n) : left_(n) {}
    // Compares before decrementing: Countdown(3) returns true for 3, 2 and 1 and false on the
    // fourth poll.
    bool KeepWaiting() override {
        ++polls;
        return left_-- > 0;
    }
    int polls = 0;

private:
    int left_;
};

class RoutinesTest : public testing_support::AppTest {
public:
    // Looks the runner up in the current app at each call, so no reference is kept past a test
    // that resets the app.
    engine::RoutineRunner& runner() { return app->Service<engine::RoutineRunner>(); }
};

TEST_F(RoutinesTest, FirstResumeOfEachInstruction) {
    // Equals the initial Seen::frame, so the same comparison also proves that a routine never
    // resumed.
    constexpr std::int64_t kNever = 0;
    struct Case {
        const char* name;
        std::function<WaitInstruction()> make;
        float timeScale;
        double dt;
        std::int64_t frame;
        Place place;
    };
    // Expected frames are absolute, with the routine started in frame 1. One second at 0.25 s a
    // frame takes four more frames and ends in frame 5; at half speed it takes eight and ends in
    // frame 9. A custom wait is first polled in frame 2, so three true answers use up frames 2 to
    // 4 and the resume comes in frame 5. The 0.02 s row needs five frames, although 0.1f is
    // slightly more than 0.1, so rounding must not cost a sixth.
    const Case cases[] = {
        {"next frame", [] { return NextFrame{}; }, 1, 0.25, 2, Place::Routines},
        {"an empty instruction waits one frame", [] { return WaitInstruction{}; }, 1, 0.25, 2, Place::Routines},
        {"zero seconds still waits for the next frame", [] { return engine::WaitForSeconds{0}; }, 1, 0.25, 2,
         Place::Routines},
        {"one second of scaled time", [] { return engine::WaitForSeconds{1}; }, 1, 0.25, 5, Place::Routines},
        {"scaled time at half speed", [] { return engine::WaitForSeconds{1}; }, 0.5f, 0.25, 9, Place::Routines},
        {"scaled time at time scale 0 never ends", [] { return engine::WaitForSeconds{1}; }, 0, 0.25, kNever,
         Place::Routines},
        {"a tenth of a second at 0.02 s frames", [] { return engine::WaitForSeconds{0.1f}; }, 1, 0.02, 6,
         Place::Routines},
        {"real time at full speed", [] { return engine::WaitForSecondsRealtime{1}; }, 1, 0.25, 5, Place::Routines},
        {"real time at time scale 0", [] { return engine::WaitForSecondsRealtime{1}; }, 0, 0.25, 5, Place::Routines},
        {"a true predicate", [] { return engine::WaitUntil{[] { return true; }}; }, 1, 0.25, 2, Place::Routines},
        {"a predicate that turns true in frame 4",
         [] { return engine::WaitUntil{[] { return Time::FrameCount() >= 4; }}; }, 1, 0.25, 4, Place::Routines},
        {"a custom wait that keeps waiting three polls", [] { return std::make_shared<Countdown>(3); }, 1, 0.25, 5,
         Place::Routines},
        {"fixed update", [] { return engine::WaitForFixedUpdate{}; }, 1, 0.25, 2, Place::FixedStep},
        {"fixed update at time scale 0 never comes", [] { return engine::WaitForFixedUpdate{}; }, 0, 0.25, kNever,
         Place::Routines},
        {"end of frame comes in the same frame", [] { return engine::WaitForEndOfFrame{}; }, 1, 0.25, 1,
         Place::EndOfFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected frame numbers hold only if each case starts counting afresh.
        Restart();
        Time::SetTimeScale(c.timeScale);
        auto* object = engine::CreateObject("probe");
        auto* probe = object->AddComponent<LateProbe>();
        Seen seen;
        // Started inside Update of frame 1, before that frame's routine pass.
        object->AddComponent<OnFirstUpdate>()->run = [&] { runner().Start(YieldOnce(c.make(), seen, *probe)); };
        // Twenty frames go well past the latest expected resume, frame 9, so a wait that has not
        // ended by then counts as never ending.
        Frames(20, c.dt);
        EXPECT_EQ(seen.frame, c.frame);
        // Without a resume, place still holds its default and says nothing.
        if (c.frame != kNever) {
            EXPECT_EQ(seen.place, c.place);
        }
    }
}

// Counts after the yield, so the step run by Start adds nothing and each count stands for one
// fixed-step resume.
Routine EveryFixedStep(int& steps) {
    for (;;) {
        co_yield engine::WaitForFixedUpdate{};
        ++steps;
    }
}

TEST_F(RoutinesTest, ChainedFixedWaitsResumeOncePerFrame) {
    int steps = 0;
    runner().Start(EveryFixedStep(steps));
    Frames(3, 0.1);  // five fixed steps a frame
    // Three frames of five steps give 15 fixed steps but only 3 resumes: a fixed wait yielded
    // during a fixed step is not met by the remaining steps of that frame.
    EXPECT_EQ(app->Clock().fixedStepCount, 15);
    EXPECT_EQ(steps, 3) << "never twice in one frame";
}

Routine PollUntil(std::function<bool()> predicate, bool& resumed) {
    co_yield engine::WaitUntil{std::move(predicate)};
    resumed = true;
}

TEST_F(RoutinesTest, APredicateIsTestedOncePerPassFromTheNextFrameOn) {
    int tests = 0;
    bool resumed = false;
    Frames(1);
    runner().Start(PollUntil([&] { return ++tests == 3; }, resumed));
    // Start only reaches the yield; the predicate is first called in the next frame's pass.
    EXPECT_EQ(tests, 0);
    Frames(2);
    EXPECT_EQ(tests, 2);
    EXPECT_FALSE(resumed);
    Frames(5);
    // The third test returned true and ended the wait, so the remaining frames must not call the
    // predicate again.
    EXPECT_EQ(tests, 3);
    EXPECT_TRUE(resumed);
}

Routine FirstStep(std::vector<std::string>& trace) {
    trace.push_back("first step");
    co_yield NextFrame{};
    trace.push_back("second step");
}

TEST_F(RoutinesTest, StartRunsTheFirstStepAtOnce) {
    std::vector<std::string> trace;
    // The trace is checked before any frame has run, which shows that Start executes the body up
    // to its first yield.
    auto handle = runner().Start(FirstStep(trace));
    EXPECT_EQ(trace, std::vector<std::string>{"first step"});
    EXPECT_TRUE(runner().IsRunning(handle));
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"first step", "second step"}));
    EXPECT_FALSE(runner().IsRunning(handle));
}

// Takes the pointer by value, so the coroutine frame holds one reference and the predicate's
// capture another. Both must be released before the caller's count falls back to 1.
Routine WaitOnShared(std::shared_ptr<int> flag) {
    std::function<bool()> ready = [flag] { return *flag > 0; };
    co_yield engine::WaitUntil{std::move(ready)};  // a braced temporary owning the capture
}

TEST_F(RoutinesTest, AWaitUntilTemporaryIsDestroyedExactlyOnce) {
    auto flag = std::make_shared<int>(0);
    runner().Start(WaitOnShared(flag));
    Frames(2);
    *flag = 1;
    Frames(2);
    EXPECT_EQ(flag.use_count(), 1) << "the routine and its predicate are gone, and nothing freed twice";
}

Routine TwoEndsOfFrame(std::vector<std::int64_t>& frames) {
    co_yield engine::WaitForEndOfFrame{};
    frames.push_back(Time::FrameCount());
    co_yield engine::WaitForEndOfFrame{};  // yielded inside the end-of-frame pass: the next frame's
    frames.push_back(Time::FrameCount());
}

// Started after frame 1, the routine resumes at the end of frames 2 and 3. Serving the second wait
// in the same pass would give 2 and 2; losing a frame would give 2 and 4.
TEST_F(RoutinesTest, AnEndOfFrameWaitYieldedAtTheEndOfAFrameWaitsForTheNextOne) {
    std::vector<std::int64_t> frames;
    Frames(1);
    runner().Start(TwoEndsOfFrame(frames));
    Frames(3);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{2, 3}));
}

Routine Inner(std::vector<std::string>& trace) {
    trace.push_back("inner begins");
    co_yield engine::WaitForSeconds{2};
    co_yield engine::WaitForEndOfFrame{};
    trace.push_back("inner ends");
}
// Ends without yielding, so a routine that waits on it must go straight on without handing out an
// instruction.
Routine Empty(std::vector<std::string>& trace) {
    trace.push_back("empty runs");
    co_return;
}
// Mixes its own waits with a nested routine that yields, one that yields nothing and a
// default-constructed one. Only the real waits may reach whoever drives it: next frame, seconds,
// end of frame, fixed update.
Routine Outer(std::vector<std::string>& trace) {
    co_yield NextFrame{};
    co_yield Inner(trace);
    trace.push_back("outer continues");
    co_yield Empty(trace);
    co_yield Routine{};
    co_yield engine::WaitForFixedUpdate{};
    trace.push_back("outer ends");
}

TEST_F(RoutinesTest, ANestedRoutinePassesItsInstructionsThrough) {
    std::vector<std::string> trace;
    // Driven by hand, without the runner: MoveNext advances to the next instruction, and
    // TakeCurrent takes it out before the next advance.
    Routine outer = Outer(trace);
    std::vector<std::size_t> kinds;
    while (outer.MoveNext()) kinds.push_back(outer.TakeCurrent().index());
    // Only the kind of each instruction is compared, through its index, so the durations here need
    // not match the two seconds yielded.
    const WaitInstruction expected[] = {NextFrame{}, engine::WaitForSeconds{}, engine::WaitForEndOfFrame{},
                                        engine::WaitForFixedUpdate{}};
    ASSERT_EQ(kinds.size(), std::size(expected));
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], expected[i].index()) << i;
    EXPECT_EQ(trace,
              (std::vector<std::string>{"inner begins", "inner ends", "outer continues", "empty runs", "outer ends"}));
    EXPECT_TRUE(outer.Done());
    EXPECT_FALSE(outer.MoveNext());
}

// Owns the inner routine by value and moves it into the yield, so the inner coroutine frame goes
// with the wait and not with the caller.
Routine Wrapped(Routine inner, std::int64_t& endFrame) {
    co_yield std::move(inner);
    endFrame = Time::FrameCount();
}
Routine TwoFrames(bool& destroyed) {
    Guard guard{&destroyed};
    co_yield NextFrame{};
    co_yield NextFrame{};
}

TEST_F(RoutinesTest, TheRunnerContinuesTheOuterRoutineInTheStepTheNestedOneEnds) {
    std::int64_t endFrame = 0;
    bool innerDestroyed = false;
    Frames(1);
    // Start, after frame 1, takes the inner routine to its first yield and frame 2 to its second.
    // In frame 3 it ends, and the outer one must run on in that same step, making endFrame 3 and
    // not 4.
    runner().Start(Wrapped(TwoFrames(innerDestroyed), endFrame));
    Frames(1);
    EXPECT_EQ(endFrame, 0);
    Frames(1);
    EXPECT_EQ(endFrame, 3);
    EXPECT_TRUE(innerDestroyed);
}

TEST_F(RoutinesTest, AnOwnersObjectGoingAwayStopsItsRoutines) {
    using Objects =
        std::function<void(engine::SceneObject & parent, engine::SceneObject & child, engine::Component & owner)>;
    struct Case {
        const char* name;
        Objects end;
        int steps;  // a destroyed object still answers until the end of its frame, so runs that frame's pass
    };
    const Case cases[] = {
        {"object deactivated", [](auto&, auto& child, auto&) { child.SetActive(false); }, 3},
        {"object deactivated and at once reactivated",
         [](auto&, auto& child, auto&) {
             // Both calls happen between two frames, so the object is active again when the next
             // pass comes. The routine must still end, which looking at the active state in that
             // pass alone would miss.
             child.SetActive(false);
             child.SetActive(true);
         },
         3},
        {"parent deactivated", [](auto& parent, auto&, auto&) { parent.SetActive(false); }, 3},
        {"object destroyed", [](auto&, auto& child, auto&) { engine::Destroy(&child); }, 4},
        {"owner component destroyed", [](auto&, auto&, auto& owner) { engine::Destroy(&owner); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = engine::CreateObject("parent");
        auto* child = engine::CreateObject("child", parent);
        // Checked later in place of the raw pointer, because some cases destroy the child.
        engine::Ref<engine::SceneObject> childRef(child);
        auto* owner = child->AddComponent<LateProbe>();
        int steps = 0, freeSteps = 0;
        bool destroyed = false, freeDestroyed = false;
        auto handle = runner().Start(CountFrames(steps, destroyed), owner);
        auto unowned = runner().Start(CountFrames(freeSteps, freeDestroyed));
        Frames(2);
        // One step from Start and two from the frames.
        ASSERT_EQ(steps, 3);
        c.end(*parent, *child, *owner);
        Frames(2);
        EXPECT_FALSE(runner().IsRunning(handle));
        EXPECT_TRUE(destroyed) << "its frame is destroyed";
        // Reactivating whatever is left must not revive a routine that has been stopped.
        if (engine::Ref<engine::SceneObject> alive = childRef) alive->SetActive(true);
        parent->SetActive(true);
        Frames(2);
        EXPECT_EQ(steps, c.steps) << "never resumed again";
        // The step from Start plus three times two frames, undisturbed by what happened to the
        // owner.
        EXPECT_EQ(freeSteps, 7) << "routines without that owner go on";
        // The app carries on into the next case, and this routine refers to locals of the current
        // one, so it must be stopped before they go.
        runner().Stop(unowned);
        engine::Destroy(parent);
        Frames(1);
    }
}

// Waits 100 seconds at a time, so in these few frames the flag can be set only by the runner
// ending the routine, not by the wait running out.
Routine WaitForever(bool realtime, bool& destroyed) {
    Guard guard{&destroyed};
    for (;;) {
        if (realtime) {
            co_yield engine::WaitForSecondsRealtime{100.0f};
        } else {
            co_yield engine::WaitForSeconds{100.0f};
        }
    }
}

// Routines waiting on time are not looked at until they are due, except to see their owner go.
TEST_F(RoutinesTest, AnOwnerGoingAwayEndsARoutineWaitingOnTime) {
    struct Case {
        const char* name;
        bool realtime;
        bool destroy;  // or deactivate
    };
    const Case cases[] = {
        {"scaled time, deactivated", false, false},
        {"scaled time, destroyed", false, true},
        {"real time, deactivated", true, false},
        {"real time, destroyed", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* object = engine::CreateObject("owner");
        auto* owner = object->AddComponent<LateProbe>();
        bool destroyed = false, freeDestroyed = false;
        auto handle = runner().Start(WaitForever(c.realtime, destroyed), owner);
        auto unowned = runner().Start(WaitForever(c.realtime, freeDestroyed));
        Frames(3);
        ASSERT_FALSE(destroyed);
        if (c.destroy) {
            engine::Destroy(object);
        } else {
            object->SetActive(false);
        }
        Frames(2);
        EXPECT_FALSE(runner().IsRunning(handle));
        EXPECT_TRUE(destroyed) << "its frame is destroyed";
        EXPECT_TRUE(runner().IsRunning(unowned));
        EXPECT_FALSE(freeDestroyed);
        runner().Stop(unowned);
        // In the destroy cases the object went during the frames above, and its pointer must not
        // be used again.
        if (!c.destroy) engine::Destroy(object);
        Frames(1);
    }
}

TEST_F(RoutinesTest, StartingOnAnInactiveObjectIsAnError) {
    auto* object = engine::CreateObject("sleeper");
    auto* owner = object->AddComponent<LateProbe>();
    object->SetActive(false);
    int steps = 0;
    bool destroyed = false;
    auto handle = runner().Start(CountFrames(steps, destroyed), owner);
    // A refused start is reported by an empty handle as well as by the logged error.
    EXPECT_TRUE(handle.Empty());
    // Building the routine as an argument does not run its body either: a coroutine stays
    // suspended until it is first advanced.
    EXPECT_EQ(steps, 0) << "its body never runs";
    // The key belongs to the routine function, so a second routine that is never started supplies
    // the text expected in the log.
    const std::string key = CountFrames(steps, destroyed).Key();
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error,
                              "Cannot start routine " + key + " on \"sleeper\": the object is inactive."));
}

// Calls stop from within its own body, while the coroutine is executing. The runner therefore
// cannot destroy the frame until the step has reached its next yield, and the push after the call
// proves that it waits.
Routine StopsItself(std::function<void()> stop, int stopAtStep, std::vector<int>& steps, bool& destroyed) {
    Guard guard{&destroyed};
    for (int step = 1;; ++step) {
        if (step == stopAtStep) stop();
        steps.push_back(step);  // the rest of the step still runs
        co_yield NextFrame{};
    }
}

TEST_F(RoutinesTest, ARoutineStoppingItselfEndsAfterItsStep) {
    auto* owner = engine::CreateObject("owner")->AddComponent<LateProbe>();
    // Declared before the table because the second case captures it by reference and reads it only
    // in step 3, after Start has returned and the handle has been assigned. In step 1 the handle
    // is not yet known, so the first case stops through the owner.
    RoutineHandle handle;
    struct Case {
        const char* name;
        int stopAt;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"inside Start, through its owner", 1, [&] { runner().StopAll(owner); }},
        {"in a later step, through its handle", 3, [&] { runner().Stop(handle); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> steps;
        bool destroyed = false;
        handle = runner().Start(StopsItself(c.stop, c.stopAt, steps, destroyed), owner);
        Frames(5);
        std::vector<int> expected;
        // The stopping step is included: stopAt 3 gives 1, 2, 3.
        for (int i = 1; i <= c.stopAt; ++i) expected.push_back(i);
        EXPECT_EQ(steps, expected);
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(runner().IsRunning(handle));
    }
}

TEST_F(RoutinesTest, AStaleHandleNeverReachesTheRoutineThatReusedItsSlot) {
    int steps = 0, newer = 0;
    bool destroyed = false, newerDestroyed = false;
    auto old = runner().Start(CountFrames(steps, destroyed));
    runner().Stop(old);
    // No frame has run since Stop, so an idle routine's frame is destroyed during the call itself.
    EXPECT_TRUE(destroyed);
    auto fresh = runner().Start(CountFrames(newer, newerDestroyed));
    // The slot really is reused; without this check the test could pass with two unrelated slots.
    // An index alone cannot tell the two handles apart.
    EXPECT_EQ(fresh.index, old.index);
    EXPECT_FALSE(runner().IsRunning(old));
    // Must do nothing, although its index now belongs to the newer routine.
    runner().Stop(old);
    Frames(2);
    EXPECT_TRUE(runner().IsRunning(fresh));
    EXPECT_EQ(newer, 3);
    EXPECT_EQ(steps, 1);
    runner().Stop(fresh);
    EXPECT_TRUE(newerDestroyed);
}

Routine Throws(bool& after) {
    co_yield NextFrame{};
    throw std::runtime_error("the kettle boiled over");
    after = true;
}
// Its after flag stays false when the inner routine throws: the exception ends the outer routine
// too and does not let it continue past the yield.
Routine WaitsOn(Routine inner, bool& after) {
    co_yield std::move(inner);
    after = true;
}

TEST_F(RoutinesTest, AnExceptionEndsTheRoutineAndWhatWaitsOnIt) {
    bool afterThrow = false, outerAfter = false;
    int steps = 0;
    bool destroyed = false;
    auto lone = runner().Start(Throws(afterThrow));
    auto outer = runner().Start(WaitsOn(Throws(afterThrow), outerAfter));
    auto bystander = runner().Start(CountFrames(steps, destroyed));
    Frames(3);
    EXPECT_FALSE(runner().IsRunning(lone));
    EXPECT_FALSE(runner().IsRunning(outer));
    EXPECT_FALSE(afterThrow);
    EXPECT_FALSE(outerAfter);
    EXPECT_TRUE(runner().IsRunning(bystander));
    // The step from Start plus three frames: the two failures, both in the first frame, do not
    // disturb other routines.
    EXPECT_EQ(steps, 4);
    runner().Stop(bystander);
    const std::string key = Throws(afterThrow).Key();
    // Two reports, one for the lone routine and one for the nested one, both under the key of the
    // function that threw and not of the one waiting on it.
    EXPECT_EQ(
        log->Count(engine::LogChannel::Error, "Routine " + key + " ended by an exception: the kettle boiled over"), 2u);
}

TEST_F(RoutinesTest, ShutdownDestroysWaitingRoutines) {
    int steps = 0;
    bool destroyed = false;
    runner().Start(CountFrames(steps, destroyed));
    // The routine is still suspended at its yield here. Tearing down the app must destroy the
    // coroutine frame, and with it the locals, without resuming the body.
    app.reset();
    EXPECT_TRUE(destroyed);
}

TEST(RoutineKeysTest, OneKeyPerRoutineFunction) {
    EXPECT_EQ(routine_keys::Alpha::Run().Key(), routine_keys::Alpha::Run().Key());
    EXPECT_NE(routine_keys::Alpha::Run().Key(), routine_keys::Beta::Run().Key());
    EXPECT_NE(routine_keys::Alpha::Run().Key(), routine_keys::Other().Key());
    auto first = [](int) -> Routine { co_return; };
    auto second = [](int) -> Routine { co_return; };
    // Different arguments, same function: the key depends on the code, not on the call.
    EXPECT_EQ(first(1).Key(), first(2).Key());
    // Both lambdas have the same signature and the same operator name, so the key needs something
    // more to tell them apart.
    EXPECT_NE(first(1).Key(), second(1).Key());
    EXPECT_EQ(Routine{}.Key(), "");
#if defined(__GNUC__) && !defined(__clang__)
    // The exact spelling is checked only with GCC. Clang defines __GNUC__ too and has to be
    // excluded by name.
    EXPECT_EQ(routine_keys::Alpha::Run().Key(), "routine_keys::Alpha::Run");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // what follows the colon is left open and moving the lambda in the file does not break it.
    EXPECT_EQ(first(1).Key().rfind("operator()@routine_test.cpp:", 0), 0u) << first(1).Key();
#endif
}

}  // namespace
