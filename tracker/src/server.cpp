/*
 * Puts the tracker behind an HTTP front, with TLS or, on loopback, without it. Start checks the
 * options, prepares the TLS context, and gives the front two callbacks: one routes complete
 * requests, the other words the refusals the front makes itself. Routing tries tracker endpoints
 * first, then the built-in dashboard pages, then handlers added through Get, and ends in a 404.
 * The tracker's answers are converted to HTTP responses on the way out. Handlers may be added
 * while requests are served, since their list has its own lock.
 */
#include "tracker/server.hpp"

#include <openssl/ssl.h>

#include <shared_mutex>
#include <utility>
#include <vector>

#include "tracker/play_route.hpp"

namespace tracker {
namespace {

// The intermediate profile of common server guidance: TLS 1.2 with forward-secret AEAD suites only
// (TLS 1.3 has nothing else).
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";

// Copies status, type and body only. The delay and the black-hole flag are applied by Endpoint,
// the one caller whose answers come from Handle.
http::Response FromAnswer(const Answer& answer) {
    http::Response res;
    res.status = answer.status;
    res.contentType = answer.contentType;
    res.body = answer.body;
    return res;
}

// The endpoint a path names, or empty when it is not /tracker/<one segment>.
std::string EndpointOf(const std::string& path) {
    const std::string base = std::string(kBasePath) + "/";
    // "/tracker/" alone is no longer than the base and gives empty, as does "/tracker/a/b" through
    // the slash test below. "/tracker/session" gives "session".
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return {};
    std::string endpoint = path.substr(base.size());
    return endpoint.find('/') == std::string::npos ? endpoint : std::string{};
}

bool IsGet(const http::Request& req) { return req.method == "GET" || req.method == "HEAD"; }

}  // namespace

// The state behind Server, kept on the heap so that its address stays fixed for the callbacks that
// refer to it.
struct Server::Impl {
    Impl(Tracker& t, ServerOptions o) : tracker(t), options(std::move(o)) {}

    // Answers for requests the front turns down before routing, so that they carry the tracker's
    // body format too.
    http::Response Refused(const http::Request& req, int status) {
        const std::size_t limit = tracker.Config().bodyLimit;
        // Exact statuses are tested before the ranges: 413 gives TooLarge, 411 and 431 fall under
        // 500 and give Malformed, 503 gives ServerFault.
        ReturnCode code = status == 413   ? ReturnCode::TooLarge
                          : status == 404 ? ReturnCode::UnknownEndpoint
                          : status < 500  ? ReturnCode::Malformed
                                          : ReturnCode::ServerFault;
        std::string message = status == 413   ? "the body is larger than " + std::to_string(limit) + " bytes"
                              : status == 431 ? std::string("the headers are too large")
                              : status == 411 ? std::string("a body needs a Content-Length")
                              : status == 400 ? std::string("malformed request")
                                              : std::string("refused");
        http::Response res = FromAnswer(tracker.Refuse(req.path, status, code, message));
        // The refused request may not have been read to its end, so the connection is not reused
        // for another one.
        res.close = true;
        return res;
    }

    http::Response Endpoint(const std::string& endpoint, const http::Request& req) {
        const std::string* type = req.Header("content-type");
        const std::string contentType = type != nullptr ? *type : std::string{};
        // A multipart body is dropped unread: the tracker takes forms only and refuses it by its type.
        const bool multipart = contentType.rfind("multipart/form-data", 0) == 0;
        Answer answer = tracker.Handle(endpoint, contentType, multipart ? std::string_view{} : req.body);
        http::Response res = FromAnswer(answer);
        // Held without a worker; a black-holed client has given up by the time anything is written.
        res.delayMs = std::max(0, answer.delayMs);
        res.close = answer.blackHole;
        return res;
    }

    http::Response Route(const http::Request& req) {
        const std::string endpoint = EndpointOf(req.path);
        if (!endpoint.empty()) {
            // HEAD and GET on an endpoint path end in the 405 below and do not reach the pages or
            // the added handlers.
            if (req.method == "POST") return Endpoint(endpoint, req);
            http::Response res =
                FromAnswer(tracker.Refuse(endpoint, 405, ReturnCode::NotAllowed, "endpoints take POST only"));
            res.headers.emplace_back("Allow", "POST");
            return res;
        }
        if (IsGet(req)) {
            if (req.path == "/") {
                http::Response res;
                res.status = 302;
                res.headers.emplace_back("Location", "/dashboard");
                return res;
            }
            if (req.path == "/dashboard") {
                http::Response res;
                // The page may run its inline script and the chart script from this host, and may
                // fetch only from this host. Images, fonts and frames fall under 'none', so adding
                // one to the page needs a change here.
                res.headers = {{"Content-Security-Policy",
                                "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'unsafe-inline'; "
                                "connect-src 'self'"},
                               {"X-Content-Type-Options", "nosniff"}};
                res.contentType = "text/html; charset=utf-8";
                res.body = DashboardPage();
                return res;
            }
            if (req.path == "/dashboard/chart.js") {
                http::Response res;
                // Browsers may keep the script for a day, so a changed script can take that long
                // to show up.
                res.headers = {{"Cache-Control", "public, max-age=86400"}, {"X-Content-Type-Options", "nosniff"}};
                res.contentType = "text/javascript; charset=utf-8";
                res.body = ChartScript();
                return res;
            }
            if (req.path == "/dashboard/api") {
                http::Response res;
                res.headers.emplace_back("Cache-Control", "no-store");
                res.contentType = "application/json";
                res.body = tracker.Dashboard().dump();
                return res;
            }
            // The handler is copied under the lock and called after its release, so a slow handler
            // does not hold up Get.
            http::Front::Handler found;
            {
                std::shared_lock lock(getsMutex);
                for (const auto& [path, handler] : gets) {
                    // A registered path ending in a slash covers everything below it: "/a/"
                    // matches "/a/b.js", while "/a" matches only itself. The first match in order
                    // of registration wins, so a narrower path must be added before a wider one.
                    const bool under = !path.empty() && path.back() == '/' && req.path.rfind(path, 0) == 0;
                    if (req.path == path || under) found = handler;
                    if (found) break;
                }
            }
            if (found) return found(req);
        }
        return FromAnswer(tracker.Refuse(req.path, 404, ReturnCode::UnknownEndpoint,
                                         "nothing here: the endpoints are under /tracker/"));
    }

    // Held by reference: the tracker must outlive the server.
    Tracker& tracker;
    ServerOptions options;
    // Guards gets: shared for lookups by the front's workers, exclusive for additions.
    std::shared_mutex getsMutex;
    std::vector<std::pair<std::string, http::Front::Handler>> gets;
    std::unique_ptr<http::Front> front;
    bool playAdded = false;
};

Server::Server(Tracker& tracker, ServerOptions options) : _impl(std::make_unique<Impl>(tracker, std::move(options))) {}

// Stops the front while the state its callbacks use still exists.
Server::~Server() { Stop(); }

void Server::Get(std::string path, http::Front::Handler handler) {
    std::unique_lock lock(_impl->getsMutex);
    _impl->gets.emplace_back(std::move(path), std::move(handler));
}

bool Server::Start(std::string* error) {
    auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    Impl& impl = *_impl;
    // Stays null for plain HTTP, which is how the front is told to do without TLS.
    SSL_CTX* context = nullptr;
    if (impl.options.plainHttp) {
        // Plain HTTP only behind a proxy on loopback that does the TLS.
        if (impl.options.host != "127.0.0.1" && impl.options.host != "::1")
            return fail("plain HTTP is for a proxy on loopback only");
    } else {
        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr) return fail("cannot make the TLS context");
        // The chain file starts with the server's own certificate, followed by the intermediates.
        // The last call tests that the key belongs to that certificate.
        if (SSL_CTX_use_certificate_chain_file(context, impl.options.certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, impl.options.privateKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context) != 1) {
            SSL_CTX_free(context);
            return fail("cannot load the server certificate or its key");
        }
        // The cipher list governs TLS 1.2 only; OpenSSL sets the TLS 1.3 suites through a separate
        // call.
        if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(context, kTls12Suites) != 1) {
            SSL_CTX_free(context);
            return fail("cannot set the TLS versions and suites");
        }
        SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
        // Lets a write finish in part and be retried from a buffer that has moved in memory, as
        // happens when a pending output string grows or is trimmed.
        SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    // The flag keeps a repeated Start from adding the play route twice.
    if (!impl.options.webDir.empty() && !impl.playAdded) {
        AddPlayRoute(*this, impl.options.webDir, impl.tracker.Config().secretKey);
        impl.playAdded = true;
    }
    http::FrontOptions front;
    front.host = impl.options.host;
    front.port = impl.options.port;
    // A zero or negative setting still gives one worker, and likewise one connection below.
    front.workers = std::max(1, impl.options.threads);
    front.maxConnections = std::max(1, impl.options.maxConnections);
    // The same limit that Refused quotes in its 413 message.
    front.bodyLimit = impl.tracker.Config().bodyLimit;
    front.headerDeadline = impl.options.headerDeadline;
    // The callbacks refer to the Impl object itself, not to the local name, so they stay valid
    // after Start returns.
    impl.front = std::make_unique<http::Front>(
        front, context, [&impl](const http::Request& req) { return impl.Route(req); },
        [&impl](const http::Request& req, int status) { return impl.Refused(req, status); });
    return impl.front->Start(error);
}

// Gives 0 until Start has got as far as creating the front.
int Server::Port() const { return _impl->front ? _impl->front->Port() : 0; }

// Does nothing before the front exists. The front is stopped but kept, so Port can still ask it
// afterwards.
void Server::Stop() {
    if (_impl->front) _impl->front->Stop();
}

}  // namespace tracker
