#pragma once
// Real servers on 127.0.0.1 for tests of the HTTP client: an HTTPS server (cpp-httplib) with a given
// identity, and a black hole that takes connections and never says a word (support/black_hole.hpp).
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/application.hpp"
#include "support/black_hole.hpp"
#include "support/test_pki.hpp"

namespace testing_support {

class LoopbackHttps {
public:
    explicit LoopbackHttps(const ServerIdentity& identity) : server(identity.cert.get(), identity.key.get()) {
        server.set_keep_alive_max_count(1);  // one request per connection: stop() need not wait out keep-alive
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttps() {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path = "/") const { return "https://127.0.0.1:" + std::to_string(port) + path; }

    httplib::SSLServer server;
    int port = 0;
    std::thread thread;
};

// Ticks the application with the wall time that passed until the condition holds or the wall-clock cap
// runs out; for waits on a real socket, which only the wall clock moves.
inline bool TickUntil(engine::Application& app, const std::function<bool()>& done, double capSeconds = 15.0) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    while (!done()) {
        if (Clock::now() - start > std::chrono::duration<double>(capSeconds)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = Clock::now();
        app.Tick(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    return true;
}

}  // namespace testing_support
