/*
 * Serves the tracker over HTTPS with httplib. Start loads the certificate, registers the routes,
 * binds the port and then runs the accept loop on its own thread, while pool threads run the
 * handlers. A POST goes through Impl::Endpoint, which collects the body up to the configured
 * limit, lets the Tracker decide the answer, holds it for its delay and sends it. Stop wakes held
 * requests before it joins the accept thread, and the destructor calls it. The Tracker is held by
 * reference and must outlive the server.
 */
#include "tracker/server.hpp"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracker {

struct Server::Impl {
    Impl(Tracker& t, ServerOptions o) : tracker(t), options(std::move(o)) {}

    // Holds a request for a delay, or until the server stops (a black hole).
    void Hold(const Answer& answer) {
        std::unique_lock lock(mutex);
        if (answer.delayMs > 0) {
            // The wait gives up the mutex, so many requests can be held at once, each on its own
            // pool thread. The predicate covers early wake-ups and a stop that came before the
            // wait began.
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
                    // Checked before the append, so body never grows past limit. With a limit of
                    // 100 and 90 bytes read, a piece of 20 is refused while a piece of 10 still
                    // fits.
                    if (body.size() + size > limit) {
                        tooLarge = true;
                        return false;
                    }
                    body.append(data, size);
                    return true;
                });
                // httplib can refuse the body by itself after set_payload_max_length and marks
                // that with status 413; it then gets the same answer as the check above.
                if (!ok && !tooLarge && res.status == 413) tooLarge = true;
                if (!ok && !tooLarge) {
                    res.set_header("Connection", "close");
                    Send(res, tracker.Refuse(endpoint, 400, ReturnCode::Malformed, "the body could not be read"));
                    return;
                }
            }
        }
        if (tooLarge) {
            // Part of the body may still be unread on the connection, and it would be taken for
            // the start of the next request.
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
    std::unique_ptr<httplib::SSLServer> http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex. Nothing sets it back to false, so delays end at once after a Stop.
    bool stopping = false;
};

Server::Server(Tracker& tracker, ServerOptions options) : _impl(std::make_unique<Impl>(tracker, std::move(options))) {}

// Without the join in Stop, destroying a running std::thread would end the process.
Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    Impl& impl = *_impl;
    impl.http = std::make_unique<httplib::SSLServer>(impl.options.certificate.c_str(), impl.options.privateKey.c_str());
    if (!impl.http->is_valid()) return fail("cannot load the server certificate or its key");
    httplib::SSLServer& http = *impl.http;
    // At least one worker is needed to answer anything. A held request occupies its worker for the
    // whole delay, so this number also limits how many can be held side by side.
    const int threads = std::max(1, impl.options.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_payload_max_length(impl.tracker.Config().bodyLimit);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(100000);
    http.set_tcp_nodelay(true);  // answers are small: do not let them wait for the next segment

    // Captures exactly one path segment as the endpoint name; a further '/' does not match and
    // ends in the error handler as 404.
    const std::string pattern = std::string(kBasePath) + "/([^/]+)";
    http.Post(pattern, httplib::Server::HandlerWithContentReader(
                           [&impl](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) { impl.Endpoint(req, res, &reader); }));
    // A POST without a body never reaches the reading handler.
    http.Post(pattern, httplib::Server::Handler([&impl](const httplib::Request& req, httplib::Response& res) {
                  impl.Endpoint(req, res, nullptr);
              }));
    // Without these routes a GET on an endpoint would be answered with 404 instead of 405.
    auto notAllowed = httplib::Server::Handler([&impl](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Allow", "POST");
        Impl::Send(res,
                   impl.tracker.Refuse(req.matches[1].str(), 405, ReturnCode::NotAllowed, "endpoints take POST only"));
    });
    http.Get(pattern, notAllowed);
    http.Put(pattern, notAllowed);
    http.Delete(pattern, notAllowed);

    http.Get("/dashboard", [](const httplib::Request&, httplib::Response& res) {
        // The page may use inline script and style and may fetch from its own origin. Anything
        // else, such as an image or an outside script, is blocked until the policy is widened.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(DashboardPage(), "text/html; charset=utf-8");
    });
    http.Get("/dashboard/api", [&impl](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(impl.tracker.Dashboard().dump(), "application/json");
    });
    http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard"); });
    // httplib also calls this for error answers made by the handlers above. Those have a body
    // already and stay as they are; only bare errors get one here, with the status unchanged.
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

    // Port 0 lets the system choose a free port, which Port() then reports.
    if (impl.options.port == 0) {
        impl.port = http.bind_to_any_port(impl.options.host);
        if (impl.port <= 0) return fail("cannot bind " + impl.options.host);
    } else {
        if (!http.bind_to_port(impl.options.host, impl.options.port))
            return fail("cannot bind " + impl.options.host + ":" + std::to_string(impl.options.port));
        impl.port = impl.options.port;
    }
    // Binding is done before the thread starts, so a failure can be returned from Start and the
    // port is known by then. The loop uses the object owned by impl.http, which has to stay in
    // place until the thread is joined.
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
    // Must come before the join: the accept loop waits for its workers as it ends, and a held one
    // would otherwise sit out its full delay.
    impl.wake.notify_all();
    if (impl.http) impl.http->stop();
    if (impl.thread.joinable()) impl.thread.join();
}

}  // namespace tracker
