// One frame tick with many live components, against a plain virtual call per component; and the time
// destroying many objects takes, which should grow in step with their number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/application.hpp"
#include "engine/device.hpp"

namespace {
std::uint64_t g_allocations = 0;
}

// Counts every heap allocation of this binary. Out of line, so g++ never pairs a malloc and a free it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

engine::AppConfig BenchConfig() {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    config.logToFile = false;
    return config;
}

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 90.0f * engine::Time::DeltaTime(); }
};

void BM_FrameTick(benchmark::State& state) {
    engine::Application app(BenchConfig());
    const auto count = static_cast<int>(state.range(0));
    // Ten components per object, as a level's props and their helpers would have.
    for (int i = 0; i < count / 10; ++i) {
        auto* o = engine::CreateObject("prop");
        for (int k = 0; k < 10; ++k) o->AddComponent<Spinner>();
    }
    app.Tick(1.0 / 60);
    app.Tick(1.0 / 60);
    const std::uint64_t before = g_allocations;
    for (auto _ : state) app.Tick(1.0 / 60);
    state.counters["components"] = static_cast<double>(app.GetScene().ActiveComponentCount());
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameTick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor of a frame tick: the same components, called straight from a list, one virtual call each.
void BM_VirtualCallFloor(benchmark::State& state) {
    engine::Application app(BenchConfig());
    const auto count = static_cast<int>(state.range(0));
    std::vector<Spinner*> components;
    for (int i = 0; i < count / 10; ++i) {
        auto* o = engine::CreateObject("prop");
        for (int k = 0; k < 10; ++k) components.push_back(o->AddComponent<Spinner>());
    }
    app.Tick(1.0 / 60);
    for (auto _ : state) {
        for (Spinner* c : components) c->Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualCallFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// N root objects (arg 1: N children of one root), each with a component, all destroyed in one frame.
void BM_DestroyObjects(benchmark::State& state) {
    engine::Application app(BenchConfig());
    const auto count = static_cast<int>(state.range(0));
    const bool children = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneObject* parent = children ? engine::CreateObject("parent") : nullptr;
        std::vector<engine::SceneObject*> objects;
        objects.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            objects.push_back(engine::CreateObject("prop", parent));
            objects.back()->AddComponent<Spinner>();
        }
        app.Tick(1.0 / 60);
        state.ResumeTiming();
        for (auto* o : objects) engine::Destroy(o);
        app.Tick(1.0 / 60);
        state.PauseTiming();
        if (parent != nullptr) engine::Destroy(parent);
        app.Tick(1.0 / 60);
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_DestroyObjects)
    ->ArgsProduct({{10000, 20000, 40000, 80000}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
