/*
 * Drives the coroutine scheduler frame by frame and checks when steps run, when callbacks and
 * events fire, and what the registry holds at that moment. Sample routines write frame numbers,
 * step counts or flags into locals of the test, while SchedulerTest moves time with Frames and
 * collects the scheduler's log lines. A start registers its key at once but runs the body one
 * frame later; a stop removes the key at once, but the routine's callback waits until the routine
 * is next resumed. Registry, events and log level are static state, which Restart clears between
 * scenarios.
 */
#include "runtime/coroutine_controller.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "support/runtime_fixture.hpp"

namespace coroutine_kinds {

using engine::Time;

// Records the frame of each of its steps, then ends.
engine::Routine Counter(std::vector<std::int64_t>& frames, int steps) {
    // The body is lazy, so calling Counter records nothing. With steps = 2 and a start in frame 1
    // it records 2 and 3; the resume in frame 4 finds the loop over and ends the routine. The
    // vector is held by reference and must outlive the last step.
    for (int i = 0; i < steps; ++i) {
        frames.push_back(Time::FrameCount());
        co_yield engine::NextFrame{};
    }
}

// Without a yield the first resume runs the whole body, so ran tells whether that resume has
// happened.
engine::Routine EndsAtOnce(bool& ran) {
    ran = true;
    co_return;
}

// The flag is set in the step after the wait, so a stop made during the wait must leave it false.
engine::Routine WaitThenAct(float seconds, bool& acted) {
    co_yield engine::WaitForSecondsRealtime{seconds};
    acted = true;
}

// The loop has no end, so a Popup line leaves the registry through a stop, an override or a
// restart. Toast repeats the method name and signature, which lets the tests check that generated
// keys tell the two classes apart.
struct Popup {
    static engine::Routine Line(int& steps) {
        for (;;) {
            ++steps;
            co_yield engine::NextFrame{};
        }
    }
};

struct Toast {
    static engine::Routine Line(int& steps) {
        for (;;) {
            ++steps;
            co_yield engine::NextFrame{};
        }
    }
};

// The key is taken by value so that the coroutine frame owns a copy; a reference to the temporary
// string made at the call would dangle by the first step. The stop comes before push_back, so the
// recorded steps show whether the stopping step still runs on to its yield.
engine::Routine StopsItself(int stopAt, std::string key, std::vector<int>& steps) {
    for (int step = 1;; ++step) {
        if (step == stopAt) VantorUtilities::CoroutineController::StopCoroutine(key);
        steps.push_back(step);
        co_yield engine::NextFrame{};
    }
}

}  // namespace coroutine_kinds

namespace {

using engine::LogChannel;
using engine::Time;
using VantorUtilities::CoroutineController;
using VantorUtilities::CoroutineWorker;
using VantorUtilities::DebugLevels;
using VantorUtilities::VorCoroutine;
using namespace coroutine_kinds;

std::string Line(const std::string& text) { return "[CoroutineController] : " + text; }
std::string AlreadyExists(const std::string& key) {
    return Line("Coroutine ALREADY exists! Key: " + key +
                "\nHint: You can override it or if you want multiple instances then give this coroutine a key!");
}
std::string Bool(bool b) { return b ? "true" : "false"; }
// Looks into the registry map itself. IsCoroutineRunning answers a different question: inside a
// routine's own end callback the key is still in the map while that call already returns false.
bool Registered(const std::string& key) { return CoroutineController::Coroutines.count(key) > 0; }

// Adds a filter for the scheduler's log lines and a recorder for its events. The tests compare
// whole vectors, so an extra or misplaced entry fails as surely as a lacking one.
class SchedulerTest : public testing_support::RuntimeTest {
public:
    // The scheduler's own lines, in order.
    std::vector<std::string> SchedulerLines() const {
        std::vector<std::string> out;
        // The prefix is searched for anywhere in the text because debug lines put "[DEBUG] " in
        // front of it.
        for (const auto& l : log->Lines())
            if (l.text.find("[CoroutineController]") != std::string::npos) out.push_back(l.text);
        return out;
    }
    // Notes every scheduler event with whether the key is registered at that moment.
    void WatchEvents(std::vector<std::string>& notes) {
        // The handlers hold notes by reference, so the vector must live as long as events can fire
        // into it. Checking the key inside the handler reveals the order of work: a start is
        // announced after the key is entered, an end after it is removed.
        CoroutineController::CoroutineStarted.Subscribe([&notes](VorCoroutine& c) {
            notes.push_back("started " + c.Key + (Registered(c.Key) ? " registered" : " unregistered"));
        });
        CoroutineController::CoroutineFinished.Subscribe([&notes](VorCoroutine& c, bool stopped) {
            notes.push_back("finished(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()) +
                            (Registered(c.Key) ? " registered" : " removed"));
        });
    }
};

// On a natural end the callback comes first, with the key still registered, then the key is
// removed, then the finished event fires. The three happen in the same frame, so the
// registered/removed notes are what proves their order.
TEST_F(SchedulerTest, TheFirstStepComesOneFrameAfterStartAndANaturalEndIsReportedInOrder) {
    Frames(1);
    std::vector<std::string> notes;
    WatchEvents(notes);
    std::vector<std::int64_t> frames;
    auto started = CoroutineController::StartCoroutine(Counter(frames, 2), "counter", false, [&](bool stopped) {
        notes.push_back("callback(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()) +
                        (Registered("counter") ? " registered" : " removed"));
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(frames.empty()) << "never inside the start call";
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("counter"));
    EXPECT_EQ(CoroutineWorker::Instance()->ActiveCoroutines, std::vector<std::string>{"counter"});
    Frames(3);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(notes, (std::vector<std::string>{"started counter registered", "callback(false) at 4 registered",
                                               "finished(false) at 4 removed"}));
    EXPECT_TRUE(CoroutineController::Coroutines.empty());
    EXPECT_TRUE(CoroutineWorker::Instance()->ActiveCoroutines.empty());
    EXPECT_TRUE(SchedulerLines().empty()) << "debug lines stay below the logger's Warning level";
}

// Frame numbers begin again with Restart, so both cases start in frame 1 and must end in frame 2.
// An empty Routine is registered and ends unstopped like a real one; ran stays false there because
// it has no body.
TEST_F(SchedulerTest, ARoutineWithNoStepsStillEndsOneFrameAfterStart) {
    bool ran = false;
    struct Case {
        const char* name;
        std::function<engine::Routine()> make;
    };
    const Case cases[] = {
        {"ends at its first step", [&] { return EndsAtOnce(ran); }},
        {"absent routine under a key", [] { return engine::Routine{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Frames(1);
        ran = false;
        // Both variables start at values a correct end must change: 0 lies before the starting
        // frame and true is the opposite of a natural end. A callback that does not come therefore
        // fails the test.
        std::int64_t reported = 0;
        bool wasStopped = true;
        CoroutineController::StartCoroutine(c.make(), "once", false, [&](bool stopped) {
            reported = Time::FrameCount();
            wasStopped = stopped;
        });
        EXPECT_FALSE(ran);
        EXPECT_EQ(reported, 0);
        EXPECT_TRUE(Registered("once"));
        Frames(1);
        EXPECT_EQ(reported, 2);
        EXPECT_FALSE(wasStopped);
        EXPECT_FALSE(Registered("once"));
    }
    EXPECT_TRUE(SchedulerLines().empty());
}

TEST_F(SchedulerTest, AStopDuringATenSecondWaitEndsItWhenTheWaitIsOver) {
    Frames(1, 0.5);  // real time 0.5; the wrapper starts the wait at 1.0 and it ends at 11.0
    std::vector<std::string> notes;
    WatchEvents(notes);
    bool acted = false;
    auto started = CoroutineController::StartCoroutine(WaitThenAct(10, acted), "k", false, [&](bool stopped) {
        notes.push_back("callback(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()));
    });
    // This Finished event belongs to the one coroutine and fires when it really ends, after the
    // callback. The shared CoroutineFinished event reports the stop itself, so the two appear in
    // different frames, 22 and 20.
    started->Finished.Subscribe([&](VorCoroutine&, bool stopped) {
        notes.push_back("own finished(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()));
    });
    Frames(19, 0.5);  // real time 10.0: nine seconds into the wait
    CoroutineController::StopCoroutine("k");
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
    EXPECT_FALSE(Registered("k"));
    EXPECT_EQ(notes, (std::vector<std::string>{"started k registered", "finished(true) at 20 removed"}));
    // Frame 21 brings real time to 10.5, short of 11.0. Frame 22 reaches it, and the stopped
    // routine ends without running the step after its wait.
    Frames(1, 0.5);
    EXPECT_EQ(notes.size(), 2u) << "nothing more until the ten seconds are over";
    Frames(1, 0.5);
    EXPECT_EQ(notes, (std::vector<std::string>{"started k registered", "finished(true) at 20 removed",
                                               "callback(true) at 22", "own finished(true) at 22"}));
    Frames(40, 0.5);
    EXPECT_FALSE(acted);
    EXPECT_TRUE(SchedulerLines().empty());
}

// Without a key, one is derived from the routine's kind, so two Popup lines collide even though
// their arguments differ. The refused start returns an empty result, logs an error and runs
// neither the body nor the callback.
TEST_F(SchedulerTest, ASecondStartOfTheSameKindIsRefusedWithoutOverride) {
    int first = 0, second = 0;
    bool secondFinished = false;
    ASSERT_TRUE(CoroutineController::StartCoroutine(Popup::Line(first)));
    auto refused =
        CoroutineController::StartCoroutine(Popup::Line(second), false, [&](bool) { secondFinished = true; });
    EXPECT_FALSE(refused);
    // This routine is built just to derive the key. Its body does not run, so first still counts
    // the registered routine alone: 3 steps after 3 frames.
    const std::string key = CoroutineController::GenerateKey(Popup::Line(first));
    EXPECT_EQ(SchedulerLines(), std::vector<std::string>{AlreadyExists(key)});
    EXPECT_TRUE(Logged(LogChannel::Error, AlreadyExists(key)));
    Frames(3);
    EXPECT_EQ(first, 3) << "the running one is untouched";
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(secondFinished);
}

// An override is a stop followed by a start within one call: the old key is removed and reported
// before the new routine takes it. The old routine's callback is still owed and comes a frame
// later, when the new one is already registered under the same key.
TEST_F(SchedulerTest, OverrideStopsTheEarlierRoutineAndStartsTheNewOne) {
    CoroutineController::Log.DebugLevel = DebugLevels::Debug;  // lets the debug and info lines through
    int first = 0, second = 0;
    std::vector<std::string> notes;
    CoroutineController::StartCoroutine(Popup::Line(first), false, [&](bool stopped) {
        notes.push_back("first callback(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()));
    });
    Frames(2);
    // Subscribed after the first start, so notes holds no "started" entry for the first routine.
    WatchEvents(notes);
    ASSERT_TRUE(CoroutineController::StartCoroutine(Popup::Line(second), true));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "finished(true) at 2 removed",
                         "started " + CoroutineController::GenerateKey(Popup::Line(first)) + " registered"}));
    // Frames 3 and 4 give the new routine its two steps. In frame 3 the old one is resumed merely
    // to end, so first stays at 2.
    Frames(2);
    EXPECT_EQ(first, 2) << "never advanced after the override";
    EXPECT_EQ(second, 2);
    EXPECT_EQ(notes.back(), "first callback(true) at 3");
    const std::string key = CoroutineController::GenerateKey(Popup::Line(first));
    EXPECT_EQ(SchedulerLines(), (std::vector<std::string>{
                                    "[DEBUG] " + Line("Coroutine will be started. Key: " + key),
                                    Line("Coroutine already exists! It will be OVERRIDEN! Key: " + key),
                                    "[DEBUG] " + Line("Coroutine is STOPPED! Key: " + key),
                                    "[DEBUG] " + Line("Coroutine will be started. Key: " + key),
                                }));
    EXPECT_TRUE(Logged(LogChannel::Info, Line("Coroutine already exists! It will be OVERRIDEN! Key: " + key)));
}

// An explicit key replaces the one derived from the kind, which lets two routines of one kind run
// together. Stopping popup-a after two frames freezes a at 2 while the others go on to 4.
TEST_F(SchedulerTest, TwoKeysForOneKindRunSideBySide) {
    int a = 0, b = 0, toast = 0;
    CoroutineController::StartCoroutine(Popup::Line(a), "popup-a");
    CoroutineController::StartCoroutine(Popup::Line(b), "popup-b");
    CoroutineController::StartCoroutine(Toast::Line(toast));
    EXPECT_NE(CoroutineController::GenerateKey(Popup::Line(a)), CoroutineController::GenerateKey(Toast::Line(a)))
        << "same method name in two classes";
    Frames(2);
    CoroutineController::StopCoroutine("popup-a");
    Frames(2);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(toast, 4);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("popup-b"));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(Toast::Line(toast)));
    // False although popup-b is still running: this query derives the key from the kind, and both
    // Popup lines were registered under explicit keys.
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(Popup::Line(a)));
    EXPECT_TRUE(SchedulerLines().empty());
}

// A stop from inside does not cut the step short. Step 2 runs in frame 2, removes the key and
// fires the finished event, then still records itself and yields; the callback follows at the
// resume in frame 3, before a step 3 can run.
TEST_F(SchedulerTest, ARoutineStoppingItselfRunsItsStepOutAndEndsStopped) {
    std::vector<int> steps;
    std::vector<std::string> notes;
    WatchEvents(notes);
    CoroutineController::StartCoroutine(StopsItself(2, "self", steps), "self", false, [&](bool stopped) {
        notes.push_back("callback(" + Bool(stopped) + ") at " + std::to_string(Time::FrameCount()));
    });
    Frames(5);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(notes, (std::vector<std::string>{"started self registered", "finished(true) at 2 removed",
                                               "callback(true) at 3"}));
    EXPECT_TRUE(SchedulerLines().empty());
}

// When a key is given, the routine argument plays no part: passing a Toast line with "shared"
// stops the Popup registered there and leaves the Toast running. Without a key the same call falls
// back to the key derived from the kind.
TEST_F(SchedulerTest, TheExtensionStopWithAKeyStopsByTheKeyAlone) {
    int popup = 0, toast = 0;
    VantorUtilities::EnumeratorExtensions::StartCoroutine(Popup::Line(popup), "shared");
    VantorUtilities::EnumeratorExtensions::StartCoroutine(Toast::Line(toast));
    Frames(1);
    VantorUtilities::EnumeratorExtensions::StopCoroutine(Toast::Line(toast), "shared");
    EXPECT_FALSE(Registered("shared"));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(Toast::Line(toast)));
    VantorUtilities::EnumeratorExtensions::StopCoroutine(Toast::Line(toast));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(Toast::Line(toast)));
    // Unlike a key that is not registered, an empty routine is passed over without an error line.
    CoroutineController::StopCoroutine(engine::Routine{});  // an absent routine: nothing
    EXPECT_TRUE(SchedulerLines().empty());
}

// During the callback the routine already counts as ended but its key is still taken, so a start
// under that key without override is refused. The key becomes free after the callback returns.
TEST_F(SchedulerTest, InsideItsOwnCallbackARoutineIsRegisteredButNotRunning) {
    bool ran = false, restarted = false, runningInside = true, registeredInside = false;
    // Starts non-null so that the empty result checked later proves the inner start was made and
    // refused, not that the callback was skipped.
    std::shared_ptr<VorCoroutine> restart = std::make_shared<VorCoroutine>("unused", engine::Routine{}, nullptr);
    CoroutineController::StartCoroutine(EndsAtOnce(ran), "guarded", false, [&](bool stopped) {
        ASSERT_FALSE(stopped);
        runningInside = CoroutineController::IsCoroutineRunning("guarded");
        registeredInside = Registered("guarded");
        restart = CoroutineController::StartCoroutine(EndsAtOnce(restarted), "guarded");
    });
    Frames(3);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(runningInside);
    EXPECT_TRUE(registeredInside);
    EXPECT_FALSE(restart) << "the guarded restart is refused";
    EXPECT_FALSE(restarted);
    EXPECT_FALSE(Registered("guarded"));
    EXPECT_EQ(SchedulerLines(), std::vector<std::string>{AlreadyExists("guarded")});
}

// Runs the same delays against a frozen and then a moving scaled clock. In real time the
// fixed-step action runs in frame 2 despite the time scale of 0; in scaled time it waits for frame
// 21, the first in which time moves.
TEST_F(SchedulerTest, DelayedActionsKeepTheirTimeBase) {
    // The action is scheduled in frame 1, so frame 0 cannot be mistaken for a real result.
    constexpr std::int64_t kNever = 0;
    struct Case {
        const char* name;
        std::function<void(std::function<void()> action)> schedule;
        // From real time 0.25 one second is over at 1.25, frame 5; the keyed form begins at 0.5
        // and ends at 1.5, frame 6. Scaled time gains 0.25 a frame from frame 21 and reaches one
        // second in frame 24. The keyed start delay falls in the frozen stretch, so there it makes
        // no difference.
        std::int64_t frame;  // time scale 0 until frame 20, then 1
    };
    // Called in frame 1 (real time 0.25) at 0.25 s frames; a keyed wait starts a frame later.
    const Case cases[] = {
        {"real time, unkeyed", [](auto action) { CoroutineController::DoAfterGivenTime(1, action); }, 5},
        {"real time, keyed", [](auto action) { CoroutineController::DoAfterGivenTime(1, action, "k"); }, 6},
        {"real time, extension form",
         [](auto action) { VantorUtilities::ActionExtensions::DoAfterGivenTime(action, 1); }, 5},
        {"scaled time, unkeyed",
         [](auto action) { CoroutineController::DoAfterGivenTime(1, action, std::nullopt, false, false); }, 24},
        {"scaled time, keyed", [](auto action) { CoroutineController::DoAfterGivenTime(1, action, "k", false, false); },
         24},
        {"after a fixed step, in real time", [](auto action) { CoroutineController::DoAfterFixedUpdate(action); }, 2},
        {"after a fixed step, in scaled time",
         [](auto action) { CoroutineController::DoAfterFixedUpdate(action, std::nullopt, false); }, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Time::SetTimeScale(0);
        Frames(1, 0.25);
        std::int64_t ranAt = kNever;
        c.schedule([&] { ranAt = Time::FrameCount(); });
        Frames(19, 0.25);
        Time::SetTimeScale(1);
        Frames(10, 0.25);
        EXPECT_EQ(ranAt, c.frame);
    }
}

// Actions without a key bypass the bookkeeping: they enter neither the registry nor the worker's
// list and raise no start or finish event. They therefore cannot be stopped or refused by key.
TEST_F(SchedulerTest, UnkeyedActionsRunUnregisteredAndSilent) {
    std::vector<std::string> notes;
    WatchEvents(notes);
    bool flag = false;
    std::vector<std::string> ran;
    CoroutineController::DoAfterCondition([&] { return flag; }, [&] { ran.push_back("condition"); });
    CoroutineController::DoAfterFixedUpdate([&] { ran.push_back("fixed"); });
    CoroutineController::DoAfterGivenTime(0.1f, [&] { ran.push_back("time"); });
    EXPECT_TRUE(CoroutineController::Coroutines.empty());
    Frames(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"fixed", "time"}));
    // The condition is polled, not signalled: changing the flag does nothing by itself, and the
    // action runs in the next frame.
    flag = true;
    Frames(1);
    EXPECT_EQ(ran.back(), "condition");
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(CoroutineWorker::Instance()->ActiveCoroutines.empty());
}

// Keyed actions follow the same rule as routines: a taken key means one error line and the action
// is dropped, not queued. The third action shows that a free key is held until its action has run
// and is then released.
TEST_F(SchedulerTest, KeyedConditionAndFixedStepActionsRefuseATakenKey) {
    int steps = 0;
    CoroutineController::StartCoroutine(Popup::Line(steps), "taken");
    bool condition = false, fixed = false, fresh = false;
    CoroutineController::DoAfterCondition([] { return true; }, [&] { condition = true; }, "taken");
    CoroutineController::DoAfterFixedUpdate([&] { fixed = true; }, "taken");
    CoroutineController::DoAfterCondition([] { return true; }, [&] { fresh = true; }, "free");
    EXPECT_TRUE(Registered("free"));
    Frames(5);
    EXPECT_FALSE(condition);
    EXPECT_FALSE(fixed);
    EXPECT_TRUE(fresh);
    EXPECT_FALSE(Registered("free"));
    EXPECT_EQ(steps, 5) << "the registered one is untouched";
    EXPECT_EQ(SchedulerLines(), (std::vector<std::string>{AlreadyExists("taken"), AlreadyExists("taken")}));
}

// Covers both ways of meeting an unknown key: a stop for a key that was not started, and a routine
// whose key is gone when it ends.
TEST_F(SchedulerTest, AMissingKeyIsAnError) {
    CoroutineController::StopCoroutine("nobody");
    std::vector<std::string> notes;
    WatchEvents(notes);
    bool ran = false;
    CoroutineController::StartCoroutine(EndsAtOnce(ran), "orphan");
    // Erasing the entry directly does not stop the routine, whose body still runs. At its end the
    // scheduler finds no entry, so it logs the error and fires no finished event.
    CoroutineController::Coroutines.erase("orphan");
    Frames(2);
    EXPECT_TRUE(ran);
    EXPECT_EQ(notes, std::vector<std::string>{"started orphan registered"}) << "no event for the orphan's end";
    EXPECT_EQ(SchedulerLines(), (std::vector<std::string>{Line("Coroutine does NOT exist! Key: nobody"),
                                                          Line("Coroutine does NOT exist! Key: orphan")}));
    EXPECT_TRUE(Logged(LogChannel::Error, Line("Coroutine does NOT exist! Key: orphan")));
}

// Instance hands out the same worker until that object is destroyed, then creates another on the
// next use. The pointer in first must not be used after the destruction, which is why the check
// goes through a Ref.
TEST_F(SchedulerTest, ADestroyedWorkerIsReplacedOnTheNextUse) {
    CoroutineWorker* first = CoroutineWorker::Instance();
    EXPECT_EQ(CoroutineWorker::Instance(), first);
    EXPECT_EQ(first->Owner().Name(), "_CoroutineWorker");
    // The worker must survive this call, or scheduled routines would be lost with a scene change.
    app->GetScene().UnloadNonPersistent();
    Frames(1);
    engine::Ref<CoroutineWorker> kept(first);
    ASSERT_TRUE(kept) << "kept across scene loads";
    engine::Destroy(&first->Owner());
    Frames(1);
    ASSERT_FALSE(kept);
    // No explicit set-up is needed: this start alone has to bring up a new worker, whose list then
    // holds just the new key.
    int steps = 0;
    CoroutineController::StartCoroutine(Popup::Line(steps), "after");
    CoroutineWorker* second = CoroutineWorker::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Owner().Name(), "_CoroutineWorker");
    EXPECT_EQ(app->GetScene().FindObject("_CoroutineWorker"), &second->Owner());
    EXPECT_EQ(second->ActiveCoroutines, std::vector<std::string>{"after"});
    Frames(2);
    EXPECT_EQ(steps, 2);
}

// Fills the registry, both events and the log level so that the checks after Restart have
// something to find if a reset is left out.
TEST_F(SchedulerTest, ARestartLeavesNoRegistryEventsOrLoggerChanges) {
    int steps = 0;
    CoroutineController::StartCoroutine(Popup::Line(steps), "carried");
    CoroutineController::CoroutineStarted.Subscribe([](VorCoroutine&) {});
    CoroutineController::CoroutineFinished.Subscribe([](VorCoroutine&, bool) {});
    CoroutineController::Log.DebugLevel = DebugLevels::Debug;
    Frames(2);
    Restart();
    EXPECT_TRUE(CoroutineController::Coroutines.empty());
    EXPECT_FALSE(CoroutineController::CoroutineStarted.HasSubscribers());
    EXPECT_FALSE(CoroutineController::CoroutineFinished.HasSubscribers());
    EXPECT_EQ(CoroutineController::Log.DebugLevel, DebugLevels::Warning);
    // Drops lines logged before this point, so the last check covers the second start alone.
    log->Clear();
    ASSERT_TRUE(CoroutineController::StartCoroutine(Popup::Line(steps), "carried"));
    EXPECT_EQ(CoroutineWorker::Instance()->ActiveCoroutines, std::vector<std::string>{"carried"});
    Frames(1);
    // Two steps before the restart and one after it make 3. A routine carried over would have
    // advanced the same counter and made it 4.
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(SchedulerLines().empty());
}

}  // namespace
