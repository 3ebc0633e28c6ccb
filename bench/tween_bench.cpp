// Tween update cost per frame against a plain-array floor doing the same arithmetic, and heap
// allocations per frame and per tween created once the pools are warm.
//
// Run: tween_bench --benchmark_counters_tabular=true
// Each case repeats and reports mean/median/stddev; read the median. BM_TweenVsFloor interleaves both
// loops frame by frame and reports their medians and the ratio as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "engine/ui_tweens.hpp"

namespace {
// Atomic so that allocations from several threads are counted without loss. The benchmarks report
// the difference between two readings, taken around the frames they measure.
std::atomic<std::uint64_t> g_allocations{0};
}

// Every heap allocation in this binary passes through here. Not inlined, so the compiler never pairs a
// malloc it can see with a delete it cannot.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Relaxed order is enough, as the number guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Pairs with the malloc above. The library's default array forms forward to these single-object
// forms, so new[] and delete[] need no version here.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Far longer than any benchmark run, so every tween stays mid-flight.
constexpr float kLongDuration = 1e6f;

std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

// The caller owns the application, and the TweenEngine references taken from it are valid only as
// long as it lives; the benchmarks therefore declare it before whatever depends on it.
std::unique_ptr<engine::Application> MakeApp() {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    config.logToFile = false;
    return std::make_unique<engine::Application>(std::move(config));
}

// The floor: what any tween update must at least do per tween.
struct FloorTween {
    float* target;
    float start;
    float end;
    float duration;
    float elapsed;
};

// Advances each tween by dt and writes the eased value. Halfway from 0 to 3, t is 0.5, the easing
// gives 0.5 * 1.5 = 0.75 and the target becomes 2.25. Capping t at 1 holds a finished tween at its
// end value, since 1 * (2 - 1) is 1.
void FloorFrame(std::vector<FloorTween>& tweens, float dt) {
    for (FloorTween& f : tweens) {
        f.elapsed += dt;
        float t = f.elapsed / f.duration;
        t = t < 1.0f ? t : 1.0f;
        *f.target = f.start + (f.end - f.start) * (t * (2.0f - t));  // OutQuad
    }
}

// Uses the same end values, 1 to 7 repeating, and the same duration as StartFloatTweens, so both
// loops do comparable arithmetic.
std::vector<FloorTween> MakeFloor(std::vector<float>& targets) {
    std::vector<FloorTween> out;
    out.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        out.push_back({&targets[i], 0.0f, 1.0f + static_cast<float>(i % 7), kLongDuration, 0.0f});
    return out;
}

// Leaves the engine with one running tween per target and its first update already done, so
// callers can take their allocation baseline right after it. The targets must stay in place for as
// long as the tweens run.
void StartFloatTweens(engine::TweenEngine& tweens, std::vector<float>& targets, engine::Object* owner = nullptr) {
    for (std::size_t i = 0; i < targets.size(); ++i)
        tweens.To(owner, &targets[i], 1.0f + static_cast<float>(i % 7), kLongDuration);
    tweens.Update(kFrame, kFrame);  // first update reads start values (slow path); from here on, the hot loop
}

// Takes the vector by value, so sorting leaves the caller's samples in order. For an even count it
// returns the upper of the two middle values: 3 for {1, 2, 3, 4}. An empty input gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_TweenUpdate(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    std::vector<float> targets(static_cast<std::size_t>(state.range(0)));
    StartFloatTweens(tweens, targets);
    // Read after the tweens are created and started, so the count covers the timed updates alone.
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        // Makes the compiler assume that memory is read here, so the stores into the targets
        // cannot be dropped or merged across frames.
        benchmark::ClobberMemory();
    }
    const std::uint64_t during = Allocations() - before;
    // Should equal the benchmark's argument; a smaller number would mean that tweens had ended and
    // the later frames were cheaper.
    state.counters["tweens"] = static_cast<double>(tweens.ActiveCount());
    state.counters["allocs_per_frame"] = static_cast<double>(during) / static_cast<double>(state.iterations());
}

// The plain loop by itself, timed by the library, to read beside BM_TweenUpdate at the same sizes.
void BM_FloorLoop(benchmark::State& state) {
    std::vector<float> targets(static_cast<std::size_t>(state.range(0)));
    auto floor = MakeFloor(targets);
    for (auto _ : state) {
        FloorFrame(floor, kFrame);
        benchmark::ClobberMemory();
    }
}

// Both loops in the same frames, alternating, so drift and noise hit both alike.
void BM_TweenVsFloor(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    std::vector<float> targets(static_cast<std::size_t>(state.range(0)));
    // Separate storage, so neither loop overwrites what the other has written.
    std::vector<float> floorTargets(targets.size());
    StartFloatTweens(tweens, targets);
    auto floor = MakeFloor(floorTargets);
    std::vector<double> tweenTimes, floorTimes;
    // Room for 65536 samples is reserved up front, so storing one never reallocates inside the
    // loop.
    tweenTimes.reserve(1 << 16);
    floorTimes.reserve(1 << 16);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        FloorFrame(floor, kFrame);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double tw = std::chrono::duration<double>(t1 - t0).count();
        // Reports the tween half alone as the iteration's time. This takes effect through
        // UseManualTime at the registration below.
        state.SetIterationTime(tw);
        // Once the reserved room is full, further frames still run but are not sampled. Both
        // vectors grow together, so checking one is enough.
        if (tweenTimes.size() < tweenTimes.capacity()) {
            tweenTimes.push_back(tw);
            floorTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    const double tm = Median(tweenTimes), fm = Median(floorTimes);
    state.counters["tween_us"] = tm * 1e6;
    state.counters["floor_us"] = fm * 1e6;
    // Tween time over floor time: 2.0 means twice the cost of the plain loop. A floor median of 0
    // gives 0 instead of a division by zero.
    state.counters["ratio"] = fm > 0.0 ? tm / fm : 0.0;
}

// Same, with every tween owned by a scene object: the liveness check reads each owner's flag.
void BM_TweenUpdateOwned(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<float> targets(n);
    // Each tween gets an owner of its own, which is why StartFloatTweens, with its single owner
    // for the whole set, is not used here.
    for (std::size_t i = 0; i < n; ++i)
        tweens.To(engine::CreateObject("prop"), &targets[i], 1.0f + static_cast<float>(i % 7), kLongDuration);
    // The slow first update, which reads the start values, is done before the baseline is taken.
    tweens.Update(kFrame, kFrame);
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    const std::uint64_t during = Allocations() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(during) / static_cast<double>(state.iterations());
}

// The whole frame (Application::Tick) with the tweens in it.
void BM_TweenFrame(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    std::vector<float> targets(static_cast<std::size_t>(state.range(0)));
    StartFloatTweens(tweens, targets);
    // One full frame ahead of the baseline, so one-time work of the other frame steps is not
    // counted.
    app->Tick(kFrame);
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        app->Tick(kFrame);
        benchmark::ClobberMemory();
    }
    const std::uint64_t during = Allocations() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(during) / static_cast<double>(state.iterations());
}

// Creating and killing tweens once the pools have grown: storage is reused. Arg 0: float tweens only;
// arg 1: each float tween also carries an OnComplete, plus a delayed call and a two-step sequence.
void BM_TweenCreateKill(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    const bool mixed = state.range(0) != 0;
    constexpr int kBatch = 1000;
    std::vector<float> targets(kBatch);
    // Large enough for the mixed case, which stores three handles per round, 3000 in a batch; the
    // plain case stores 1000.
    std::vector<engine::Tween> handles(kBatch * 4);
    int completions = 0;
    // One batch creates its tweens, runs a frame, kills them and runs another frame. It returns
    // how many handles it stored.
    auto batch = [&] {
        std::size_t h = 0;
        // The shortest time to a callback is 1 s and only one frame of 1/60 s runs before the
        // kills, so none of the tweens reaches its natural end.
        for (int i = 0; i < kBatch; ++i) {
            engine::Tween t = tweens.To(&targets[static_cast<std::size_t>(i)], 1.0f, 2.0f);
            if (mixed) {
                t.OnComplete([&completions] { ++completions; });
                handles[h++] = tweens.DelayedCall(1.0f, [&completions] { ++completions; });
                engine::Sequence s = tweens.CreateSequence();
                s.Append(tweens.To(&targets[static_cast<std::size_t>(i)], 2.0f, 1.0f)).AppendInterval(0.5f);
                handles[h++] = s;
            }
            handles[h++] = t;
        }
        // Lets the new tweens begin, so the kills below meet running tweens and not merely created
        // ones.
        tweens.Update(kFrame, kFrame);
        for (std::size_t k = 0; k < h; ++k) handles[k].Kill();
        // Gives the engine a frame after the kills, before the next batch asks for storage again.
        tweens.Update(kFrame, kFrame);
        return h;
    };
    batch();
    batch();  // warm: pools at their working size
    const std::uint64_t before = Allocations();
    std::size_t created = 0;
    // Adds up the handles of the timed batches; the two warm-up batches are left out of both this
    // sum and the allocation count.
    for (auto _ : state) created += batch();
    const std::uint64_t during = Allocations() - before;
    benchmark::DoNotOptimize(completions);
    state.counters["allocs_per_tween"] = static_cast<double>(during) / static_cast<double>(created);
    state.counters["tweens_per_batch"] = static_cast<double>(created) / static_cast<double>(state.iterations());
}

// ---- tweens of transforms and UI elements against loops doing the same arithmetic into the same target ----

// Runs one tween frame and one floor frame per iteration, alternating, and reports both medians.
template <class TweenStep, class FloorStep>
void Interleave(benchmark::State& state, TweenStep&& tweenStep, FloorStep&& floorStep) {
    // Both vectors are filled to a fixed limit as in BM_TweenVsFloor, and the baseline is read
    // after the two reserves, so these buffers do not appear in the result.
    std::vector<double> tweenTimes, floorTimes;
    tweenTimes.reserve(1 << 16);
    floorTimes.reserve(1 << 16);
    const std::uint64_t before = Allocations();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tweenStep();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        floorStep();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double tw = std::chrono::duration<double>(t1 - t0).count();
        // Callers have to be registered with UseManualTime, so that this time, which excludes the
        // floor step, is the one reported.
        state.SetIterationTime(tw);
        if (tweenTimes.size() < tweenTimes.capacity()) {
            tweenTimes.push_back(tw);
            floorTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    // Must be read before the medians are computed: Median copies its argument, and those copies
    // would be counted. The number covers the allocations of both steps.
    const std::uint64_t during = Allocations() - before;
    const double tm = Median(tweenTimes), fm = Median(floorTimes);
    state.counters["tween_us"] = tm * 1e6;
    state.counters["floor_us"] = fm * 1e6;
    state.counters["ratio"] = fm > 0.0 ? tm / fm : 0.0;
    state.counters["allocs_per_frame"] = static_cast<double>(during) / static_cast<double>(state.iterations());
}

// Out-quad easing of any value type, as the floors do it.
template <class T>
struct FloorEase {
    // Holds the start and the distance to travel, not the end. From 1 with a change of -0.75, an
    // easing value of 0.75 gives 1 - 0.5625 = 0.4375.
    T from;
    T change;
    float elapsed = 0.0f;
    // The reciprocal is stored so that a step multiplies instead of dividing.
    float inv = 1.0f / kLongDuration;
    // Advances the elapsed time as a side effect, so it is to be called once per frame for each
    // element.
    T Step(float dt) {
        elapsed += dt;
        float t = elapsed * inv;
        t = t < 1.0f ? t : 1.0f;
        return from + change * (t * (2.0f - t));
    }
};

// The order is part of the benchmark's arguments: the registration passes 0 to 3, and the number
// is cast straight to this type.
enum TransformCase { kScale, kLocalPosition, kPosition, kLocalEuler };

// Arg 0: scale, 1: local position, 2: world position, 3: local Euler angles.
void BM_TransformTweenVsFloor(benchmark::State& state) {
    auto app = MakeApp();
    auto& tweens = app->Service<engine::TweenEngine>();
    const auto what = static_cast<TransformCase>(state.range(0));
    // There are 64000 tweened objects and as many for the floor, so both sides walk scene objects
    // of the same kind and neither touches the other's.
    constexpr std::size_t kCount = 64000;
    std::vector<engine::SceneObject*> floorObjects;
    std::vector<FloorEase<engine::Vector3>> floor;
    floor.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        auto* o = engine::CreateObject("prop");
        const engine::Vector3 end{1.0f + static_cast<float>(i % 7), 2.0f, 3.0f};
        switch (what) {
            case kScale: tweens.Scale(o, end, kLongDuration); break;
            case kLocalPosition: tweens.MoveLocal(o, end, kLongDuration); break;
            case kPosition: tweens.Move(o, end, kLongDuration); break;
            case kLocalEuler: tweens.RotateLocal(o, end, kLongDuration); break;
        }
        auto* f = engine::CreateObject("floor");
        floorObjects.push_back(f);
        floor.push_back({what == kScale ? engine::Vector3{1, 1, 1} : engine::Vector3{0, 0, 0}, end});
    }
    // Reads the start values outside the measurement, as StartFloatTweens does for plain floats.
    tweens.Update(kFrame, kFrame);
    Interleave(
        state, [&] { tweens.Update(kFrame, kFrame); },
        [&] {
            for (std::size_t i = 0; i < kCount; ++i) {
                engine::Transform& tr = floorObjects[i]->GetTransform();
                const engine::Vector3 v = floor[i].Step(kFrame);
                // The floor writes through the Transform's own setters, so it includes their cost
                // and not just the easing arithmetic.
                switch (what) {
                    case kScale: tr.SetLocalScale(v); break;
                    case kLocalPosition: tr.SetLocalPosition(v); break;
                    case kPosition: tr.SetPosition(v); break;
                    case kLocalEuler: tr.SetLocalEulerAngles(v); break;
                }
            }
        });
}

// As with TransformCase, the order matches the arguments 0 to 3.
enum UiCase { kColor, kFade, kFill, kAnchorPos };

// Arg 0: colour, 1: fade (alpha inside the colour), 2: fill amount, 3: anchored position.
void BM_UiTweenVsFloor(benchmark::State& state) {
    auto app = MakeApp();
    const auto what = static_cast<UiCase>(state.range(0));
    constexpr std::size_t kCount = 64000;
    std::vector<engine::Image*> floorImages;
    std::vector<engine::RectTransform*> floorRects;
    std::vector<FloorEase<float>> floorF;
    std::vector<FloorEase<engine::Color>> floorC;
    std::vector<FloorEase<engine::Vector2>> floorV;
    for (std::size_t i = 0; i < kCount; ++i) {
        // End values run from 0.25 to 0.85 in steps of 0.1, within the 0 to 1 range of colour
        // parts and fill amounts.
        const float end = 0.25f + 0.1f * static_cast<float>(i % 7);
        auto* o = engine::CreateObject("image");
        auto* rect = o->AddComponent<engine::RectTransform>();
        auto* image = o->AddComponent<engine::Image>();
        switch (what) {
            case kColor: engine::DOColor(image, engine::Color{end, 0.5f, 0.5f, end}, kLongDuration); break;
            case kFade: engine::DOFade(image, end, kLongDuration); break;
            case kFill: engine::DOFillAmount(image, end, kLongDuration); break;
            case kAnchorPos: engine::DOAnchorPos(rect, engine::Vector2{end, 2.0f * end}, kLongDuration); break;
        }
        auto* f = engine::CreateObject("floor");
        floorRects.push_back(f->AddComponent<engine::RectTransform>());
        floorImages.push_back(f->AddComponent<engine::Image>());
        // Start and change for fade and fill: with an end of 0.25 the change is -0.75, so the
        // value falls from 1 to 0.25. The three floor vectors are filled in every case, though a
        // run steps only the one its case selects.
        floorF.push_back({1.0f, end - 1.0f});
        floorC.push_back({engine::Color::white(), engine::Color{end, 0.5f, 0.5f, end} - engine::Color::white()});
        floorV.push_back({engine::Vector2{0, 0}, engine::Vector2{end, 2.0f * end}});
    }
    // The calls that created the tweens name no engine; the benchmark relies on them having gone
    // to this application's, the one updated below.
    auto& tweens = app->Service<engine::TweenEngine>();
    tweens.Update(kFrame, kFrame);
    Interleave(
        state, [&] { tweens.Update(kFrame, kFrame); },
        [&] {
            for (std::size_t i = 0; i < kCount; ++i) {
                switch (what) {
                    case kColor: floorImages[i]->color = floorC[i].Step(kFrame); break;
                    // Changes the alpha and leaves the other colour parts alone, so a single float
                    // is eased per image.
                    case kFade: floorImages[i]->color.a = floorF[i].Step(kFrame); break;
                    case kFill: floorImages[i]->SetFillAmount(floorF[i].Step(kFrame)); break;
                    case kAnchorPos: floorRects[i]->anchoredPosition = floorV[i].Step(kFrame); break;
                }
            }
        });
}

// Tweens owned by scene objects against the same tweens without owners, in two engines side by side.
void BM_OwnedVsUnowned(benchmark::State& state) {
    auto app = MakeApp();
    auto& owned = app->Service<engine::TweenEngine>();
    // A second engine built directly on the same application. The application is not ticked here,
    // so each engine advances only through the explicit Update calls.
    engine::TweenEngine unowned(*app);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<float> ownedTargets(n), unownedTargets(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The same end values and duration on both sides leave the owner as the difference between
        // the two sets.
        owned.To(engine::CreateObject("prop"), &ownedTargets[i], 1.0f + static_cast<float>(i % 7), kLongDuration);
        unowned.To(&unownedTargets[i], 1.0f + static_cast<float>(i % 7), kLongDuration);
    }
    owned.Update(kFrame, kFrame);
    unowned.Update(kFrame, kFrame);
    Interleave(
        state, [&] { owned.Update(kFrame, kFrame); }, [&] { unowned.Update(kFrame, kFrame); });
}

// Shared settings for the float benchmarks: three sizes, ten repetitions each, with only the
// aggregates printed.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(64000)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TweenUpdate)->Apply(Sizes);
BENCHMARK(BM_FloorLoop)->Apply(Sizes);
// Manual time is needed here because the loop body runs both the tween and the floor step; the
// default timing would cover the two together.
BENCHMARK(BM_TweenVsFloor)->Apply(Sizes)->UseManualTime();
BENCHMARK(BM_TweenUpdateOwned)->Apply(Sizes);
BENCHMARK(BM_TweenFrame)->Apply(Sizes);
// DenseRange(0, 3) includes both ends, so each value of TransformCase gets a run. A new case needs
// a wider range here.
BENCHMARK(BM_TransformTweenVsFloor)
    ->DenseRange(0, 3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiTweenVsFloor)
    ->DenseRange(0, 3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// In this run "floor_us" is the time of the unowned tweens.
BENCHMARK(BM_OwnedVsUnowned)
    ->Arg(64000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Uses the library's own timing, as a whole batch of creating, updating and killing is the thing
// measured.
BENCHMARK(BM_TweenCreateKill)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
