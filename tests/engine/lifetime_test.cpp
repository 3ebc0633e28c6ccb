/*
 * Checks that work tied to an owner stops once the owner's Lifetime ends, whether it is ended by
 * hand or destroyed with the owner. Plain callables and views are tested alone; coroutines run on
 * the application's RoutineRunner, where a trace of strings shows each step and the destruction of
 * the frame. The last test covers ScopeExit, which coroutines rely on for cleanup when they are
 * stopped halfway.
 */
#include "engine/lifetime.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/routine.hpp"
#include "engine/scope_exit.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Lifetime;
using engine::NextFrame;
using engine::Routine;

struct Owner {
    int calls = 0;
    Lifetime life;
};

// How an owner's lifetime can end.
enum class Ending { End, Destroyed };

TEST(LifetimeTest, ViewsAndGuardedCallablesGoQuietWhenTheOwnerEnds) {
    for (Ending ending : {Ending::End, Ending::Destroyed}) {
        SCOPED_TRACE(ending == Ending::End ? "End" : "destroyed");
        auto owner = std::make_unique<Owner>();
        int seen = 0;
        // Captures seen, not the owner, so calling it after the owner is gone touches no freed
        // memory.
        auto guarded = owner->life.Guard([&seen](int v) { seen += v; });
        const engine::LifeView view = owner->life.View();
        const engine::Watched<Owner> watched = owner->life.Watch(owner.get());
        guarded(2);
        EXPECT_EQ(seen, 2);
        EXPECT_TRUE(view);
        EXPECT_EQ(watched.Get(), owner.get());

        if (ending == Ending::End) {
            owner->life.End();
            EXPECT_FALSE(owner->life.Alive());
        } else {
            owner.reset();
        }
        guarded(3);
        // Stays 2; a call that still got through would make it 5.
        EXPECT_EQ(seen, 2);
        EXPECT_FALSE(view);
        EXPECT_EQ(watched.Get(), nullptr);
    }
    EXPECT_FALSE(engine::LifeView{});
}

TEST(LifetimeTest, ACopiedOwnerHasALifetimeOfItsOwn) {
    auto original = std::make_unique<Owner>();
    // Copied while the original is alive. If both shared one state, ending the original would also
    // end copyView.
    Owner copy = *original;
    const engine::LifeView copyView = copy.life.View();
    const engine::LifeView originalView = original->life.View();
    original.reset();
    EXPECT_FALSE(originalView);
    EXPECT_TRUE(copyView);
}

// A local of the coroutine: its destructor writes to the trace when the frame is destroyed, even
// if the body never reaches its end.
struct Marker {
    std::vector<std::string>* trace;
    ~Marker() { trace->push_back("frame destroyed"); }
};

Routine Steps(std::vector<std::string>& trace) {
    Marker marker{&trace};
    // Never ends by itself, so only the runner or the guard can stop it.
    for (int i = 0;; ++i) {
        trace.push_back("step " + std::to_string(i));
        co_yield NextFrame{};
    }
}

Routine Ends(std::vector<std::string>& trace) {
    trace.push_back("only step");
    co_return;
}

class LifetimeRoutineTest : public testing_support::AppTest {
public:
    engine::RoutineRunner& runner() { return app->Service<engine::RoutineRunner>(); }
};

TEST_F(LifetimeRoutineTest, AGuardedRoutineRunsAsItsOwnUntilTheLifetimeEnds) {
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>();
    Routine plain = Steps(trace);
    Routine guarded = owner->life.Guard(Steps(trace));
    // The guard wraps the routine but keeps its key, so both count as the same routine to code
    // that compares keys.
    EXPECT_EQ(guarded.Key(), plain.Key());
    plain = {};
    trace.clear();

    const engine::RoutineHandle handle = runner().Start(std::move(guarded));
    app->Tick(0.02);
    // Start already runs the body up to its first yield, which gives step 0; the tick gives step
    // 1.
    EXPECT_EQ(trace, (std::vector<std::string>{"step 0", "step 1"}));
    owner.reset();
    app->Tick(0.02);
    app->Tick(0.02);
    // There is no step 2: with the owner gone the frame is destroyed instead of resumed, and only
    // once over two ticks.
    EXPECT_EQ(trace, (std::vector<std::string>{"step 0", "step 1", "frame destroyed"}));
    EXPECT_FALSE(runner().IsRunning(handle));
}

TEST_F(LifetimeRoutineTest, AGuardedRoutineEndsWithItsBodyAndAnEndedLifetimeNeverStartsIt) {
    std::vector<std::string> trace;
    Owner owner;
    EXPECT_FALSE(runner().IsRunning(runner().Start(owner.life.Guard(Ends(trace)))));
    EXPECT_EQ(trace, (std::vector<std::string>{"only step"}));

    owner.life.End();
    trace.clear();
    // The body is not entered, so its Marker is never built and not even "frame destroyed" is
    // traced.
    EXPECT_FALSE(runner().IsRunning(runner().Start(owner.life.Guard(Steps(trace)))));
    EXPECT_TRUE(trace.empty());  // never stepped
    EXPECT_FALSE(owner.life.Guard(Routine{}).Present());
}

Routine WaitsWithGuard(int& resets) {
    engine::ScopeExit reset([&resets] { ++resets; });
    co_yield NextFrame{};
    co_yield NextFrame{};
}

TEST_F(LifetimeRoutineTest, AScopeExitRunsOnEveryWayOut) {
    int resets = 0;
    {
        engine::ScopeExit reset([&resets] { ++resets; });
    }
    EXPECT_EQ(resets, 1);
    {
        engine::ScopeExit reset([&resets] { ++resets; });
        reset.Release();
    }
    EXPECT_EQ(resets, 1);

    // Ran to its end, and stopped while it waits.
    runner().Start(WaitsWithGuard(resets));
    // Stopped at its first yield, so the guard runs because the frame is destroyed, not because
    // the body finished.
    const engine::RoutineHandle stopped = runner().Start(WaitsWithGuard(resets));
    runner().Stop(stopped);
    app->Tick(0.02);
    app->Tick(0.02);
    app->Tick(0.02);
    // One from the first block, one from the routine that ran to its end and one from the stopped
    // routine; the released guard adds none.
    EXPECT_EQ(resets, 3);
}

}  // namespace
