/*
 * Ordered name/value lists become percent-encoded form bodies here, and LiveTracker owns the
 * server they are posted to. A request starts from Common, gains its own fields through With, is
 * flattened by Body and goes out through Post. Common and the default TestConfig share the same
 * secret and game id, so a test that changes one side makes the two disagree.
 */
#pragma once
// Builds tracker requests as the game sends them (URL-encoded forms, common fields first) and runs a real
// tracker as an HTTPS server on loopback, with its own CA and a client that verifies it.
#include <httplib.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tracker/certificates.hpp"
#include "tracker/config.hpp"
#include "tracker/server.hpp"
#include "tracker/sqlite_store.hpp"
#include "tracker/tracker.hpp"

namespace tracker_testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kSecret = "test-secret";
inline constexpr const char* kGameId = "42";
inline constexpr const char* kForm = "application/x-www-form-urlencoded";

// Bytes outside the unreserved set become a percent sign and two uppercase hex digits, high half
// first: '/' is 0x2F and gives "%2F", and a space gives "%20", not '+'. The loop variable is
// unsigned because a negative char would be invalid for isalnum and would index outside the hex
// table.
inline std::string Encode(std::string_view text) {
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

// Keeps the order and any duplicate names. Each pair adds at least "=", so an empty body marks the
// first field, the one that takes no '&'.
inline std::string Body(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body.push_back('&');
        body += Encode(name) + "=" + Encode(value);
    }
    return body;
}

inline Fields Common() { return {{"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", kGameId}}; }

// Appends without replacing: a name already in base appears twice. base is a copy, so the caller's
// list stays as it was.
inline Fields With(Fields base, const Fields& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

inline Fields Initialize(const std::string& deviceId, const std::string& advertiserId = "") {
    Fields f = With(Common(), {{"platform", "0"},
                               {"environment", "3"},
                               {"deviceId", deviceId},
                               {"userAge", "0"},
                               {"lang", "English"},
                               {"deviceModel", "Desktop PC"},
                               {"deviceOs", "Linux 6.1"},
                               {"clientVersion", "0.1"}});
    // An empty id leaves the field out altogether instead of sending it with an empty value.
    if (!advertiserId.empty()) f.emplace_back("advertiserId", advertiserId);
    return f;
}

// Malformed text does not throw; it yields a discarded value, which is_discarded() detects.
inline nlohmann::json Json(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

inline tracker::TrackerConfig TestConfig() {
    tracker::TrackerConfig config;
    // Must stay the number that kGameId spells as text.
    config.gameId = 42;
    config.secretKey = kSecret;
    return config;
}

struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracker-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// A real tracker on a free loopback port with its own CA, and a client that verifies it.
class LiveTracker {
public:
    explicit LiveTracker(tracker::TrackerConfig config = TestConfig(), int threads = 8,
                         std::chrono::milliseconds headerDeadline = std::chrono::seconds(10)) {
        std::string error;
        auto files = tracker::EnsureCertificates(dir.path / "tls", &error);
        if (!files) throw std::runtime_error(error);
        certificates = *files;
        store = std::make_unique<tracker::SqliteStore>(dir.path / "tracker.sqlite");
        handler = std::make_unique<tracker::Tracker>(std::move(config), *store);
        tracker::ServerOptions options;
        options.threads = threads;
        options.headerDeadline = headerDeadline;
        options.certificate = certificates.server;
        options.privateKey = certificates.serverKey;
        server = std::make_unique<tracker::Server>(*handler, options);
        // On a throw ~LiveTracker does not run, but the members already built are destroyed, the
        // directory included.
        if (!server->Start(&error)) throw std::runtime_error(error);
    }
    ~LiveTracker() { server->Stop(); }

    std::unique_ptr<httplib::SSLClient> Client(const std::string& host = "127.0.0.1") const {
        auto client = std::make_unique<httplib::SSLClient>(host, server->Port());
        client->set_ca_cert_path(certificates.ca.c_str());
        client->enable_server_certificate_verification(true);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        return client;
    }
    // Each call uses a new client. The endpoint comes without a leading slash: "x" posts to
    // "/tracker/x".
    httplib::Result Post(const std::string& endpoint, const std::string& body, const char* type = kForm) const {
        return Client()->Post(("/tracker/" + endpoint).c_str(), body, type);
    }

    // Declared first so that it is destroyed last, after the server, handler and store.
    TempDir dir;
    tracker::CertificateFiles certificates;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::Tracker> handler;
    std::unique_ptr<tracker::Server> server;
};

}  // namespace tracker_testing
