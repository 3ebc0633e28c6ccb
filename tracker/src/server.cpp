#include "tracker/server.hpp"

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "play_route.hpp"

namespace tracker {
namespace {

// The intermediate profile of common server guidance: TLS 1.2 with forward-secret AEAD suites only
// (TLS 1.3 has nothing else).
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";

constexpr std::uint64_t kReadOverLimit = 1 << 20;

// Each connection is served by one thread for as long as it stays open. A fixed pool makes a new client
// wait for a thread while others idle on keep-alive, so this one starts another thread whenever none is
// free, up to `most`, and lets threads beyond `least` go after they idle a while.
class GrowingPool final : public httplib::TaskQueue {
public:
    GrowingPool(std::size_t least, std::size_t most) : _least(least), _most(std::max(least, most)) {
        std::lock_guard lock(_mutex);
        for (std::size_t i = 0; i < _least; ++i) StartLocked();
    }
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(fn));
        if (_idle < _tasks.size() && _threads.size() < _most) StartLocked();
        _wake.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        std::list<std::thread> threads;
        {
            std::lock_guard lock(_mutex);
            threads.swap(_threads);
        }
        for (auto& t : threads) t.join();
        std::lock_guard lock(_mutex);
        for (auto& t : _finished) t.join();
        _finished.clear();
    }

private:
    void StartLocked() {
        _threads.emplace_back();
        auto self = std::prev(_threads.end());
        *self = std::thread([this, self] { Work(self); });
    }

    void Work(std::list<std::thread>::iterator self) {
        std::unique_lock lock(_mutex);
        for (;;) {
            ++_idle;
            const bool woken =
                _wake.wait_for(lock, std::chrono::seconds(30), [&] { return _stopping || !_tasks.empty(); });
            --_idle;
            if (_tasks.empty() && (_stopping || (!woken && _threads.size() > _least))) break;
            if (_tasks.empty()) continue;
            auto fn = std::move(_tasks.front());
            _tasks.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
        if (_stopping) return;  // shutdown joins it
        // A thread cannot join itself: the next one to leave, or shutdown, joins it.
        for (auto& t : _finished) t.join();
        _finished.clear();
        _finished.splice(_finished.end(), _threads, self);
    }

    const std::size_t _least, _most;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    std::list<std::thread> _threads, _finished;
    std::size_t _idle = 0;
    bool _stopping = false;
};

}  // namespace

struct Server::Impl {
    Impl(Tracker& t, ServerOptions o) : tracker(t), options(std::move(o)) {}

    // Holds a request for a delay, or until the server stops (a black hole).
    void Hold(const Answer& answer) {
        if (answer.delayMs <= 0) return;  // the common case takes no lock
        std::unique_lock lock(mutex);
        if (answer.delayMs > 0) {
            wake.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [&] { return stopping; });
        }
    }

    static void Send(httplib::Response& res, const Answer& answer) {
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
    }

    void Endpoint(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        const std::string endpoint = req.matches.size() > 1 ? req.matches[1].str() : std::string{};
        const std::string type = req.get_header_value("Content-Type");
        const std::size_t limit = tracker.Config().bodyLimit;
        std::string body;
        bool tooLarge = false;
        if (reader != nullptr) {
            if (req.is_multipart_form_data()) {
                // Read and dropped, so the connection stays in step; the tracker takes forms only.
                (*reader)([](const httplib::MultipartFormData&) { return true; },
                          [](const char*, std::size_t) { return true; });
            } else {
                bool ok = (*reader)([&](const char* data, std::size_t size) {
                    if (body.size() + size > limit) {
                        tooLarge = true;
                        return false;
                    }
                    body.append(data, size);
                    return true;
                });
                if (!ok && !tooLarge && res.status == 413) tooLarge = true;
                if (!ok && !tooLarge) {
                    res.set_header("Connection", "close");
                    Send(res, tracker.Refuse(endpoint, 400, ReturnCode::Malformed, "the body could not be read"));
                    return;
                }
            }
        }
        if (tooLarge) {
            res.set_header("Connection", "close");
            Send(res, tracker.Refuse(endpoint, 413, ReturnCode::TooLarge,
                                     "the body is larger than " + std::to_string(limit) + " bytes"));
            return;
        }
        Answer answer = tracker.Handle(endpoint, type, body);
        Hold(answer);
        // A held request's client has given up by now; whatever is written goes to a closed connection.
        if (answer.blackHole) res.set_header("Connection", "close");
        Send(res, answer);
    }

    Tracker& tracker;
    ServerOptions options;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

Server::Server(Tracker& tracker, ServerOptions options) : _impl(std::make_unique<Impl>(tracker, std::move(options))) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    Impl& impl = *_impl;
    if (impl.options.plainHttp) {
        // Plain HTTP only behind a proxy on loopback that does the TLS.
        if (impl.options.host != "127.0.0.1" && impl.options.host != "::1")
            return fail("plain HTTP is for a proxy on loopback only");
        impl.http = std::make_unique<httplib::Server>();
    } else {
        auto tls =
            std::make_unique<httplib::SSLServer>(impl.options.certificate.c_str(), impl.options.privateKey.c_str());
        if (!tls->is_valid()) return fail("cannot load the server certificate or its key");
        SSL_CTX* context = tls->ssl_context();
        if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(context, kTls12Suites) != 1)
            return fail("cannot set the TLS versions and suites");
        SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
        impl.http = std::move(tls);
    }
    httplib::Server& http = *impl.http;
    const auto least = static_cast<std::size_t>(std::max(1, impl.options.threads));
    const auto most = static_cast<std::size_t>(std::max(impl.options.threads, impl.options.maxConnections));
    http.new_task_queue = [least, most] { return new GrowingPool(least, most); };
    http.set_payload_max_length(impl.tracker.Config().bodyLimit);
    // A body announced far over the limit is refused from its headers, before a byte of it is read. One just
    // over it is read up to the limit and then refused: closing under a client still sending resets the
    // connection before it reads the answer.
    http.set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
        const std::size_t limit = impl.tracker.Config().bodyLimit;
        if (!req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
        const auto announced = ParseInteger(req.get_header_value("Content-Length"));
        if (announced && *announced >= 0 && static_cast<std::uint64_t>(*announced) <= limit + kReadOverLimit)
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Connection", "close");
        Impl::Send(res, impl.tracker.Refuse(req.path, 413, ReturnCode::TooLarge,
                                            "the body is larger than " + std::to_string(limit) + " bytes"));
        return httplib::Server::HandlerResponse::Handled;
    });
    http.set_read_timeout(5, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(100000);
    http.set_tcp_nodelay(true);  // answers are small: do not let them wait for the next segment

    const std::string pattern = std::string(kBasePath) + "/([^/]+)";
    http.Post(pattern, httplib::Server::HandlerWithContentReader(
                           [&impl](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) { impl.Endpoint(req, res, &reader); }));
    // A POST without a body never reaches the reading handler.
    http.Post(pattern, httplib::Server::Handler([&impl](const httplib::Request& req, httplib::Response& res) {
                  impl.Endpoint(req, res, nullptr);
              }));
    auto notAllowed = httplib::Server::Handler([&impl](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Allow", "POST");
        Impl::Send(res,
                   impl.tracker.Refuse(req.matches[1].str(), 405, ReturnCode::NotAllowed, "endpoints take POST only"));
    });
    http.Get(pattern, notAllowed);
    http.Put(pattern, notAllowed);
    http.Delete(pattern, notAllowed);

    http.Get("/dashboard", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'unsafe-inline'; "
                       "connect-src 'self'");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(DashboardPage(), "text/html; charset=utf-8");
    });
    http.Get("/dashboard/chart.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(ChartScript(), "text/javascript; charset=utf-8");
    });
    http.Get("/dashboard/api", [&impl](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(impl.tracker.Dashboard().dump(), "application/json");
    });
    if (!impl.options.webDir.empty()) AddPlayRoute(http, impl.options.webDir, impl.tracker.Config().secretKey);
    http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard"); });
    http.set_error_handler([&impl](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        ReturnCode code = res.status == 413   ? ReturnCode::TooLarge
                          : res.status == 404 ? ReturnCode::UnknownEndpoint
                          : res.status == 400 ? ReturnCode::Malformed
                                              : ReturnCode::ServerFault;
        std::string message = res.status == 404 ? "nothing here: the endpoints are under /tracker/" : "refused";
        Answer answer = impl.tracker.Refuse(req.path, res.status, code, message);
        res.set_content(answer.body, "application/json");
    });

    if (impl.options.port == 0) {
        impl.port = http.bind_to_any_port(impl.options.host);
        if (impl.port <= 0) return fail("cannot bind " + impl.options.host);
    } else {
        if (!http.bind_to_port(impl.options.host, impl.options.port))
            return fail("cannot bind " + impl.options.host + ":" + std::to_string(impl.options.port));
        impl.port = impl.options.port;
    }
    impl.thread = std::thread([&http] { http.listen_after_bind(); });
    return true;
}

int Server::Port() const { return _impl->port; }

void Server::Stop() {
    Impl& impl = *_impl;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.wake.notify_all();
    if (impl.http) impl.http->stop();
    if (impl.thread.joinable()) impl.thread.join();
}

}  // namespace tracker
