// Load on the development tracker: "updateSessionData" from many concurrent clients over loopback HTTPS,
// each on its own keep-alive connection, every request a new session entry (one committed write).
#include <benchmark/benchmark.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "support/live_tracker.hpp"

namespace {

using namespace tracker_testing;

struct Bench {
    LiveTracker live{TestConfig(), 64};  // one worker per keep-alive connection
    std::string playerId =
        std::to_string(Json(live.Post("initialize", Body(Initialize("bench")))->body)["playerId"].get<std::int64_t>());
    std::atomic<std::int64_t> nextSecond{1'700'000'000};

    std::unique_ptr<httplib::SSLClient> Client() const {
        auto client = live.Client();
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);  // as libcurl does by default
        return client;
    }
};

Bench& Shared() {
    // Initialised on first use, with other threads waiting until it is ready. Both registrations
    // below share it, and it is destroyed at program exit.
    static Bench bench;
    return bench;
}

void BM_UpdateSessionData(benchmark::State& state) {
    Bench& bench = Shared();
    auto client = bench.Client();
    const std::string prefix = Body(With(Common(), {{"playerId", bench.playerId}})) + "&sessionData=";
    std::int64_t failed = 0;
    const auto send = [&] {
        const std::string key = bench.playerId + "_" + std::to_string(bench.nextSecond++);
        const std::string data = R"({"impressionDataList":[{"k":")" + key + R"(","d":30,"i":"{}"}]})";
        auto res = client->Post("/tracker/updateSessionData", prefix + Encode(data), kForm);
        if (!res || res->status != 200) ++failed;
    };
    // The TLS handshake happens once per client, before the timing: what is measured is steady load.
    send();
    for (auto _ : state) send();
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_UpdateSessionData)->Threads(1)->UseRealTime();
BENCHMARK(BM_UpdateSessionData)->Threads(50)->UseRealTime()->MinTime(2.0);

}  // namespace
