// Resuming many routines per frame, and one keyed start/stop through the scheduler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/routine.hpp"
#include "runtime/coroutine_controller.hpp"

namespace {

// Each benchmark constructs its own Application from a fresh copy of this, with preferences held
// in memory and a fake device.
engine::AppConfig BenchConfig() {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    return config;
}

// The coroutine frame holds a reference to the counter, not a copy, so the counter has to outlive
// every resume of the routine.
engine::Routine EveryFrame(std::uint64_t& resumes) {
    for (;;) {
        ++resumes;
        co_yield engine::NextFrame{};
    }
}

engine::Routine EveryHalfSecond(std::uint64_t& resumes) {
    for (;;) {
        ++resumes;
        // 0.5 is exact in both float and double, so adding up 0.5 s ticks brings no rounding error
        // that could push a resume into a later frame.
        co_yield engine::WaitForSeconds{0.5f};
    }
}

// Frames of 0.5 s, so every routine is due in every frame.
template <engine::Routine (*Make)(std::uint64_t&)>
void ResumeAll(benchmark::State& state) {
    engine::Application app(BenchConfig());
    auto& runner = app.Service<engine::RoutineRunner>();
    const auto count = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t resumes = 0;
    for (std::uint64_t i = 0; i < count; ++i) runner.Start(Make(resumes));
    app.Tick(0.5);
    app.Tick(0.5);  // the pass lists reach their full size
    // Start-up and the two warm-up ticks are left out of the figures: the resume count restarts
    // here and the allocation count is read just after, before the first timed tick.
    resumes = 0;
    const std::uint64_t before = bench::allocations;
    for (auto _ : state) app.Tick(0.5);
    const auto frames = static_cast<double>(state.iterations());
    // Equals the routine count when every routine ran in every frame: 1000 routines over 50 frames
    // make 50,000 resumes, and 50,000 / 50 = 1000. A lower figure means some were not resumed.
    state.counters["resumes/frame"] = static_cast<double>(resumes) / frames;
    // Everything the ticks allocate is charged to the resumes, whichever part of the application
    // asked for it.
    state.counters["allocs/resume"] = static_cast<double>(bench::allocations - before) / static_cast<double>(resumes);
}
BENCHMARK_TEMPLATE(ResumeAll, EveryFrame)
    ->Name("BM_RoutinesNextFrame")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(ResumeAll, EveryHalfSecond)
    ->Name("BM_RoutinesWaitForSeconds")
    ->Arg(1000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

// ---- the runner against floors doing the same work with nothing around it, interleaved in one run ----

double Median(std::vector<double> v) {
    // Taken by value because nth_element reorders its input. For an even count the upper of the
    // two middle values is returned: {4, 1, 3, 2} gives index 2 of the sorted order, which is 3.
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Runs one runner frame and one floor frame per iteration, alternating, and reports both medians.
template <class PathStep, class FloorStep>
void Interleave(benchmark::State& state, PathStep&& pathStep, FloorStep&& floorStep) {
    std::vector<double> pathTimes, floorTimes;
    // Reserving 65,536 samples up front keeps the vectors from reallocating between timed steps.
    pathTimes.reserve(1 << 16);
    floorTimes.reserve(1 << 16);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pathStep();
        // Makes the compiler assume memory is read and written here, so the step's stores are
        // finished before the next clock reading and not dropped.
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        floorStep();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double pt = std::chrono::duration<double>(t1 - t0).count();
        // Only the runner's step is handed to the library as the iteration's time, so benchmarks
        // built on this must be registered with UseManualTime. The floor's time shows up in the
        // counters alone.
        state.SetIterationTime(pt);
        // Once the reserved space is full, further iterations still run and report their time but
        // add no samples. Both vectors grow together, so the medians cover the same iterations.
        if (pathTimes.size() < pathTimes.capacity()) {
            pathTimes.push_back(pt);
            floorTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    const double pm = Median(pathTimes), fm = Median(floorTimes);
    state.counters["path_us"] = pm * 1e6;
    state.counters["floor_us"] = fm * 1e6;
    // With medians of 2 ms and 0.5 ms the counters read 2000, 500 and a ratio of 4. A floor median
    // of zero reports 0 instead of dividing by it.
    state.counters["ratio"] = fm > 0.0 ? pm / fm : 0.0;
}

engine::Routine WaitLong(std::uint64_t& resumes) {
    for (;;) {
        ++resumes;
        // A million seconds is 60 million frames of 1/60 s, far beyond what a run ticks through,
        // so the wait stays pending.
        co_yield engine::WaitForSeconds{1e6f};
    }
}

// Routines waiting on seconds that are not yet due, against a deadline check per routine.
void BM_RoutinesNotDueVsFloor(benchmark::State& state) {
    engine::Application app(BenchConfig());
    auto& runner = app.Service<engine::RoutineRunner>();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t resumes = 0;
    for (std::size_t i = 0; i < count; ++i) runner.Start(WaitLong(resumes));
    app.Tick(1.0 / 60);
    app.Tick(1.0 / 60);
    std::vector<double> deadlines(count, 1e6);
    double now = 0.0;
    Interleave(
        state, [&] { app.Tick(1.0 / 60); },
        [&] {
            // The floor keeps its own clock, advanced by the same step as the tick, and compares
            // it with one deadline per routine.
            now += 1.0 / 60;
            std::size_t due = 0;
            for (const double d : deadlines) due += d <= now;
            // Without a use of the sum the compiler could remove the whole loop.
            benchmark::DoNotOptimize(due);
        });
    benchmark::DoNotOptimize(resumes);
}
BENCHMARK(BM_RoutinesNotDueVsFloor)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A bare coroutine with nothing but a handle: the least a resume can cost.
struct BareRoutine {
    struct promise_type {
        BareRoutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // Suspending at the start means creating the coroutine runs none of its body; the first
        // resume does.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(int) noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
    // Nothing here destroys the frame when a BareRoutine goes away, so whoever takes the handle
    // must call destroy exactly once.
    std::coroutine_handle<promise_type> handle;
};

BareRoutine BareEveryFrame(std::uint64_t& resumes) {
    for (;;) {
        ++resumes;
        co_yield 0;
    }
}

// Routines resumed on the next frame, against resuming their bare handles.
void BM_RoutinesNextFrameVsFloor(benchmark::State& state) {
    engine::Application app(BenchConfig());
    auto& runner = app.Service<engine::RoutineRunner>();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t resumes = 0, bareResumes = 0;
    for (std::size_t i = 0; i < count; ++i) runner.Start(EveryFrame(resumes));
    std::vector<std::coroutine_handle<>> bare;
    // The temporary BareRoutine ends on this line, but its frame lives on through the stored
    // handle until the destroy loop below.
    for (std::size_t i = 0; i < count; ++i) bare.push_back(BareEveryFrame(bareResumes).handle);
    app.Tick(1.0 / 60);
    app.Tick(1.0 / 60);
    Interleave(
        state, [&] { app.Tick(1.0 / 60); },
        [&] {
            // Resuming is valid every time because the body loops forever and never reaches its
            // final suspend point.
            for (const auto h : bare) h.resume();
        });
    for (const auto h : bare) h.destroy();
    benchmark::DoNotOptimize(resumes);
    benchmark::DoNotOptimize(bareResumes);
}
BENCHMARK(BM_RoutinesNextFrameVsFloor)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same routines registered under their own keys with the keyed scheduler.
void BM_KeyedRoutinesNextFrame(benchmark::State& state) {
    using VantorUtilities::CoroutineController;
    engine::Application app(BenchConfig());
    // Called before the routines start, so any set-up it does stays out of the counted
    // allocations.
    VantorUtilities::CoroutineWorker::Instance();
    const auto count = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t resumes = 0;
    // The keys "r0", "r1" and so on are all different, and building them happens before the
    // counters are reset.
    for (std::uint64_t i = 0; i < count; ++i)
        CoroutineController::StartCoroutine(EveryFrame(resumes),
                                            CoroutineController::OptionalKey("r" + std::to_string(i)));
    app.Tick(0.5);
    app.Tick(0.5);
    resumes = 0;
    const std::uint64_t before = bench::allocations;
    for (auto _ : state) app.Tick(0.5);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["resumes/frame"] = static_cast<double>(resumes) / frames;
    state.counters["allocs/resume"] = static_cast<double>(bench::allocations - before) / static_cast<double>(resumes);
}
BENCHMARK(BM_KeyedRoutinesNextFrame)->Arg(1000)->Arg(10000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

engine::Routine Idle() {
    for (;;) co_yield engine::NextFrame{};
}

void BM_StartStopCoroutine(benchmark::State& state) {
    using VantorUtilities::CoroutineController;
    engine::Application app(BenchConfig());
    VantorUtilities::CoroutineWorker::Instance();
    std::uint64_t pairs = 0, allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocations;
        CoroutineController::StartCoroutine(Idle(), "bench");
        CoroutineController::StopCoroutine("bench");
        // Summed pair by pair, not taken as one difference over the run, so that allocations made
        // by the periodic tick below are excluded.
        allocations += bench::allocations - before;
        // Stopped wrappers end at their next resumption; let them, outside the timing.
        if (++pairs % 1024 == 0) {
            state.PauseTiming();
            app.Tick(1.0 / 60);
            state.ResumeTiming();
        }
    }
    state.counters["allocs/pair"] = static_cast<double>(allocations) / static_cast<double>(pairs);
}
BENCHMARK(BM_StartStopCoroutine)->Unit(benchmark::kNanosecond);

// The plain runner's start and stop, for comparison with the keyed one above.
void BM_StartStopRunner(benchmark::State& state) {
    engine::Application app(BenchConfig());
    auto& runner = app.Service<engine::RoutineRunner>();
    std::uint64_t pairs = 0, allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocations;
        runner.Stop(runner.Start(Idle()));
        allocations += bench::allocations - before;
        // Ticks after pairs 1024, 2048 and so on, which bounds the stopped routines waiting to be
        // cleared and spreads the cost of pausing the timer.
        if (++pairs % 1024 == 0) {
            state.PauseTiming();
            app.Tick(1.0 / 60);
            state.ResumeTiming();
        }
    }
    state.counters["allocs/pair"] = static_cast<double>(allocations) / static_cast<double>(pairs);
}
BENCHMARK(BM_StartStopRunner)->Unit(benchmark::kNanosecond);

// The floor of a start and stop: a bare coroutine made and destroyed.
void BM_CreateDestroyFloor(benchmark::State& state) {
    std::uint64_t resumes = 0;
    for (auto _ : state) {
        auto h = BareEveryFrame(resumes).handle;
        // Exposing the handle keeps the compiler from eliding the frame's allocation. The body is
        // never resumed, so only making and destroying the frame is measured.
        benchmark::DoNotOptimize(h);
        h.destroy();
    }
}
BENCHMARK(BM_CreateDestroyFloor)->Unit(benchmark::kNanosecond);

}  // namespace
