// The floor under the tracker's load benchmark (tracker_bench): the same HTTPS library, certificates and
// keep-alive clients, but a server that only inserts each request's body as one row into SQLite (WAL,
// synchronous=NORMAL, one connection behind a mutex) and answers. Nothing is parsed or checked: the
// tracker at the same client count divided by this is how much of the bare cost it adds.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "support/live_tracker.hpp"

namespace {

using namespace tracker_testing;

struct Floor {
    Floor() {
        std::string error;
        auto files = tracker::EnsureCertificates(dir.path / "tls", &error);
        if (!files) throw std::runtime_error(error);
        certificates = *files;
        sqlite3_open((dir.path / "floor.sqlite").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE rows (body TEXT)", nullptr,
                     nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO rows (body) VALUES (?)", -1, &insert, nullptr);
        server = std::make_unique<httplib::SSLServer>(certificates.server.c_str(), certificates.serverKey.c_str());
        server->new_task_queue = [] { return new httplib::ThreadPool(64); };
        // The transport settings the tracker uses: no waiting for segments, connections kept.
        server->set_tcp_nodelay(true);
        server->set_keep_alive_max_count(100000);
        server->set_keep_alive_timeout(5);
        server->Post("/tracker/updateSessionData", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                sqlite3_bind_text(insert, 1, req.body.data(), static_cast<int>(req.body.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            res.set_content(R"({"ServerReturnCode":0})", "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::yield();
    }
    ~Floor() {
        server->stop();
        thread.join();
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    std::unique_ptr<httplib::SSLClient> Client() const {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->set_ca_cert_path(certificates.ca.c_str());
        client->enable_server_certificate_verification(true);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        return client;
    }

    TempDir dir;
    tracker::CertificateFiles certificates;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::mutex mutex;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::atomic<std::int64_t> nextSecond{1'700'000'000};
};

Floor& Shared() {
    static Floor floor;
    return floor;
}

// The same request the tracker's benchmark sends.
void BM_FloorInsert(benchmark::State& state) {
    Floor& floor = Shared();
    auto client = floor.Client();
    const std::string prefix = Body(With(Common(), {{"playerId", "9007199254740993"}})) + "&sessionData=";
    std::int64_t failed = 0;
    const auto send = [&] {
        const std::string key = "9007199254740993_" + std::to_string(floor.nextSecond++);
        const std::string data = R"({"impressionDataList":[{"k":")" + key + R"(","d":30,"i":"{}"}]})";
        auto res = client->Post("/tracker/updateSessionData", prefix + Encode(data), kForm);
        if (!res || res->status != 200) ++failed;
    };
    send();
    for (auto _ : state) send();
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_FloorInsert)->Threads(1)->UseRealTime();
BENCHMARK(BM_FloorInsert)->Threads(50)->UseRealTime()->MinTime(2.0);

}  // namespace
