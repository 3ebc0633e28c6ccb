// One frame tick with many live components.
#include <benchmark/benchmark.h>

#include "engine/application.hpp"
#include "engine/device.hpp"

namespace {

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 90.0f * engine::Time::DeltaTime(); }
};

void BM_FrameTick(benchmark::State& state) {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    engine::Application app(std::move(config));
    const auto count = static_cast<int>(state.range(0));
    // Ten components per object, as a level's props and their helpers would have.
    for (int i = 0; i < count / 10; ++i) {
        auto* o = engine::CreateObject("prop");
        for (int k = 0; k < 10; ++k) o->AddComponent<Spinner>();
    }
    app.Tick(1.0 / 60);
    for (auto _ : state) app.Tick(1.0 / 60);
    state.counters["components"] = static_cast<double>(app.GetScene().ActiveComponentCount());
}
BENCHMARK(BM_FrameTick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
