// Load on the development tracker: "updateSessionData" from many concurrent clients over loopback HTTPS,
// each on its own keep-alive connection, every request a new session entry (one committed write).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tracker/certificates.hpp"
#include "tracker/server.hpp"
#include "tracker/sqlite_store.hpp"
#include "tracker/tracker.hpp"

namespace {

constexpr const char* kSecret = "bench-secret";
constexpr const char* kForm = "application/x-www-form-urlencoded";

struct Bench {
    Bench() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracker-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::string error;
        files = *tracker::EnsureCertificates(dir / "tls", &error);
        store = std::make_unique<tracker::SqliteStore>(dir / "tracker.sqlite");
        tracker::TrackerConfig config;
        config.gameId = 42;
        config.secretKey = kSecret;
        handler = std::make_unique<tracker::Tracker>(config, *store);
        tracker::ServerOptions options;
        options.threads = 64;  // one worker per keep-alive connection
        options.certificate = files.server;
        options.privateKey = files.serverKey;
        server = std::make_unique<tracker::Server>(*handler, options);
        server->Start(&error);
        auto client = Client();
        auto res = client->Post("/tracker/initialize",
                                std::string("clientApiVersion=1.2&secretKey=") + kSecret +
                                    "&gameId=42&platform=0&environment=3&deviceId=bench&userAge=0&lang=English"
                                    "&deviceModel=PC&deviceOs=Linux&clientVersion=0.1",
                                kForm);
        playerId = std::to_string(nlohmann::json::parse(res->body)["playerId"].get<std::int64_t>());
    }
    ~Bench() {
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<httplib::SSLClient> Client() const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server->Port());
        client->set_ca_cert_path(files.ca.c_str());
        client->enable_server_certificate_verification(true);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);  // as libcurl does by default
        return client;
    }

    std::filesystem::path dir;
    tracker::CertificateFiles files;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::Tracker> handler;
    std::unique_ptr<tracker::Server> server;
    std::string playerId;
    std::atomic<std::int64_t> nextSecond{1'700'000'000};
};

std::string Encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

Bench& Shared() {
    static Bench bench;
    return bench;
}

void BM_UpdateSessionData(benchmark::State& state) {
    Bench& bench = Shared();
    auto client = bench.Client();
    const std::string prefix = std::string("clientApiVersion=1.2&secretKey=") + kSecret +
                               "&gameId=42&playerId=" + bench.playerId + "&sessionData=";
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
