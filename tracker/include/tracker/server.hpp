#pragma once
// The tracker over HTTPS: POST /tracker/<endpoint> for the game, GET /dashboard (a page) and
// GET /dashboard/api (its JSON) for people, and GET /play (the browser build) when it has a folder. Each open
// connection has a thread of its own, so a client never waits for one while others idle on keep-alive; a body announced
// above the configured limit is refused with 413 before it is read. Slow clients by the hundred belong behind nginx,
// which buffers them.
#include <filesystem>
#include <memory>
#include <string>

#include "tracker/tracker.hpp"

namespace tracker {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;               // 0: any free port, see Server::Port
    int threads = 32;           // threads kept ready; each open keep-alive connection holds one
    int maxConnections = 4096;  // connections served at once; past it new ones wait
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

    // Binds and starts answering on a thread of its own.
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
