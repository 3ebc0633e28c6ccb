#pragma once
// The protocol handler: one request body in, one answer out, with the checks, the storage and the
// configured faults. Transport-free so every rule can be driven directly; the HTTPS server wraps it.
//
//   tracker::SqliteStore store(dir / "tracker.sqlite");
//   tracker::Tracker t(config, store);
//   auto answer = t.Handle("initialize", "application/x-www-form-urlencoded", body);
//   // answer.status 200, answer.body {"ServerReturnCode":0,"playerId":...}
//
// Errors answer with an HTTP status other than 200 and a JSON body {"ServerReturnCode": n, "error": "..."}:
// 400 malformed, 403 wrong secret or game id, 404 unknown player or endpoint, 413 too large,
// 415 not a form. A non-200 status matters because several callers look at the status only.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tracker/config.hpp"
#include "tracker/protocol.hpp"
#include "tracker/store.hpp"

namespace tracker {

class Form;
namespace detail {
class Fields;
}

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int returnCode = 0;
    bool blackHole = false;  // the server holds the connection for delayMs, then closes it
    int delayMs = 0;         // the server waits this long before answering
    std::string error;       // for the request list: why it was refused or which fault answered
};

class Tracker {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds since 1970 UTC

    Tracker(TrackerConfig config, Store& store, Clock nowMs = {}, std::uint64_t seed = std::random_device{}());

    Answer Handle(std::string_view endpoint, std::string_view contentType, std::string_view body);
    // An answer decided before the body was read (too large, wrong method, unknown path); recorded like the rest.
    Answer Refuse(std::string_view what, int status, ReturnCode code, const std::string& message);

    // Store summary plus the last requests, newest first.
    nlohmann::ordered_json Dashboard();
    const TrackerConfig& Config() const { return _config; }

    static constexpr std::size_t kRecentRequests = 100;

private:
    // Finds the endpoint's handler, answers a configured fault or checks the body and the credentials,
    // then hands the request to the handler. Throws detail::Refusal for a request it will not take.
    Answer Process(const std::string& endpoint, std::string_view contentType, std::string_view body);
    std::optional<Answer> InjectedFault(const std::string& endpoint);
    bool DrawFailure();
    Form ReadForm(std::string_view contentType, std::string_view body) const;
    // Gives the request's game id.
    std::int64_t CheckCredentials(const detail::Fields& fields) const;
    void Record(std::string_view endpoint, const Answer& answer, const std::string& error);

    struct Recent {
        std::int64_t atMs;
        std::string endpoint;
        int status;
        int returnCode;
        std::string error;
    };

    TrackerConfig _config;
    Store& _store;
    Clock _now;
    std::mutex _mutex;  // guards _random and _recent
    std::mt19937_64 _random;
    std::deque<Recent> _recent;
};

}  // namespace tracker
