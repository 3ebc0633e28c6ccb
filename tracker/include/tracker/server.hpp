#pragma once
// The tracker over HTTPS: POST /tracker/<endpoint> for the game, GET /dashboard (a page) and
// GET /dashboard/api (its JSON) for people, and GET /play (the browser build) when it has a folder. Connections are
// read by the front in http_front.hpp: idle keep-alive connections and slow clients hold no worker, a request's headers
// have a deadline, and a body announced above the configured limit is refused with 413 before it is read.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tracker/http_front.hpp"
#include "tracker/tracker.hpp"

namespace tracker {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;               // 0: any free port, see Server::Port
    int threads = 32;           // workers that run requests; a connection holds one only while its request runs
    int maxConnections = 4096;  // connections open at once; past it a new one is closed
    std::chrono::milliseconds headerDeadline{10'000};  // for a request's headers, from its first byte
    std::filesystem::path certificate, privateKey;
    bool plainHttp = false;        // behind a TLS-terminating proxy on loopback; no certificate needed
    std::filesystem::path webDir;  // the browser build served at /play; empty: none
};

class Server {
public:
    Server(Tracker& tracker, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Answers GET and HEAD for `path`, or for every path under it when it ends in '/' (static files, for
    // example); the first added that matches answers. The tracker's own routes come first.
    void Get(std::string path, http::Front::Handler handler);

    // Binds and starts answering on threads of its own.
    bool Start(std::string* error);
    int Port() const;
    // Ends held (black-holed or delayed) requests, stops listening and joins the threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The dashboard page: static HTML that reads /dashboard/api and draws its charts with ChartScript.
const std::string& DashboardPage();
// The chart library the page loads from /dashboard/chart.js, compiled into the tracker.
const std::string& ChartScript();

}  // namespace tracker
