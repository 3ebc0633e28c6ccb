#pragma once
// The tracker over HTTPS: POST /tracker/<endpoint> for the game, GET /dashboard (a page) and
// GET /dashboard/api (its JSON) for people. A fixed pool of worker threads answers; bodies above the
// configured limit are refused with 413 before they are read whole.
#include <filesystem>
#include <memory>
#include <string>

#include "tracker/tracker.hpp"

namespace tracker {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;      // 0: any free port, see Server::Port
    int threads = 32;  // each open keep-alive connection holds one
    std::filesystem::path certificate, privateKey;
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

// The dashboard page: static HTML that reads /dashboard/api.
const std::string& DashboardPage();

}  // namespace tracker
