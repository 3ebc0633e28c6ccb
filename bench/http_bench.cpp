// Building tracker requests, and the frame time while requests to a black-holed server time out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/http.hpp"
#include "gm/tracker_requests.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_config.hpp"
#include "support/black_hole.hpp"

namespace {

engine::AppConfig BenchConfig() {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = std::make_shared<engine::FakeDeviceServices>();
    config.logToFile = false;
    return config;
}

// The application, the tracker address and the stored advertising id are set up before the loop,
// so only the building of the request is timed.
void BM_BuildInitializeRequest(benchmark::State& state) {
    engine::Application app(BenchConfig());
    VantorGM::VorGm::SetVorGmTrackerUrl("https://tracker.example.com/tracker");
    app.Prefs().SetString("gmAdvertisingId", "38400000-8cf0-11bd-b23e-10b96e40000d");
    VantorGM::VorGmConfig config(1, "a secret key with spaces & symbols");
    for (auto _ : state) {
        // Declared inside the loop so that each call starts from false, whatever the one before
        // left in it.
        bool added = false;
        auto request = VantorGM::TrackerRequests::Initialize(config, added, 5.0);
        // Keeps the compiler from dropping a request whose result is otherwise unused.
        benchmark::DoNotOptimize(request.body.data());
    }
}
BENCHMARK(BM_BuildInitializeRequest);

void BM_BuildProgressRequest(benchmark::State& state) {
    engine::Application app(BenchConfig());
    VantorGM::VorGm::SetVorGmTrackerUrl("https://tracker.example.com/tracker");
    std::vector<VantorGM::ProgressRecord> records;
    // The records differ in name and number, and the last field alternates: i = 0 gives {"L0", 1,
    // 42, 0}, i = 1 gives {"L1", 2, 42, 1}.
    for (int i = 0; i < state.range(0); ++i) records.push_back({"L" + std::to_string(i), i + 1, 42, i % 2});
    for (auto _ : state) {
        auto request = VantorGM::TrackerRequests::UpdatePlayerProgress(records);
        benchmark::DoNotOptimize(request.body.data());
    }
    // Counts records rather than requests, so the rates for 1 and 32 records can be compared per
    // record.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildProgressRequest)->Arg(1)->Arg(32);

// Frames at 60 a second of wall time while `range` requests hang and time out after 0.25 s; the counter
// worst_frame_us is the longest single frame seen, mean_frame_us the average.
void BM_FramesWhileRequestsTimeOut(benchmark::State& state) {
    // The TLS handshake of every request hangs until its time-out; deep enough that none waits to connect.
    testing_support::BlackHole hole(256);
    const std::string url = hole.Url("/tracker/initialize");
    engine::Application app(BenchConfig());
    using Clock = std::chrono::steady_clock;
    // These run across all iterations, so the worst frame is the worst of the whole benchmark.
    double worst = 0.0, total = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<engine::HttpOperation>> ops;
        for (int i = 0; i < state.range(0); ++i) ops.push_back(engine::Http().Post({url, "a=1", 0.25}));
        auto next = Clock::now();
        // Ticks until the last request is done; a 0.25 s time-out spans about 15 frames of 16.667
        // ms.
        while (std::any_of(ops.begin(), ops.end(), [](const auto& op) { return !op->IsDone(); })) {
            // Steps from the previous deadline, not from the current time, so a slow frame does
            // not shift the later ones; sleep_until returns at once when its deadline has passed.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            // Taken after the sleep, so only the tick itself is measured.
            const auto begin = Clock::now();
            app.Tick(1.0 / 60.0);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
            worst = std::max(worst, us);
            total += us;
            ++frames;
        }
    }
    state.counters["worst_frame_us"] = worst;
    state.counters["mean_frame_us"] = frames ? total / static_cast<double>(frames) : 0.0;
}
// Each iteration mostly waits for the time-out, so the counters carry the result, not the
// iteration time.
BENCHMARK(BM_FramesWhileRequestsTimeOut)->Arg(1)->Arg(16)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
