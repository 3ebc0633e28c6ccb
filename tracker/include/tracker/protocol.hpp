#pragma once
// The tracker's wire vocabulary: endpoint names, answer codes and the readers for field values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracker {

// Every endpoint lives under this path: https://host:port/tracker/<endpoint>.
inline constexpr std::string_view kBasePath = "/tracker";

// The endpoint names in the order the protocol lists them, each with its handler; any other name is refused.
const std::vector<std::string>& Endpoints();
bool IsEndpoint(std::string_view name);

// "ServerReturnCode" values. The client accepts 0 only; -1 on "updatePlayerProgress" makes it send again.
enum class ReturnCode : int {
    Ok = 0,
    Rejected = -1,
    WrongCredentials = 1,  // secret key or game id
    Malformed = 2,         // a field is missing or not of its form
    UnknownPlayer = 3,
    TooLarge = 4,
    UnknownEndpoint = 5,
    NotAllowed = 6,  // method or content type
    ServerFault = 7,
};

// Decimal digits with an optional leading "-", inside the 64-bit range. Nothing else: no "+", no spaces,
// no fraction, no exponent.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// An invariant-culture decimal: digits, optionally "." and more digits, optionally a leading "-".
std::optional<double> ParseDecimal(std::string_view text);

// One entry of "sessionData".
struct SessionEntry {
    std::string key;  // "<playerId>_<unix seconds>"
    std::int64_t startedAt = 0;
    std::int64_t duration = 0;
    std::string impressions;  // the impression container text, "{}" without impressions
};

// One record of "progress".
struct ProgressRecord {
    std::string stepName;
    std::int64_t stepCount = 0;
    std::int64_t stepDuration = 0;
    int status = 0;
};

// Readers of the JSON texts carried in form fields; on failure they say what is wrong in `error`.
// A key's player part is not held against the sender: entries made under an earlier id (the game kept
// its outbox while the tracker's data was wiped) would otherwise be refused and resent forever.
std::optional<std::vector<SessionEntry>> ParseSessionData(std::string_view text, std::string* error);
std::optional<std::vector<ProgressRecord>> ParseProgress(std::string_view text, std::string* error);
// "<playerId>_<unix seconds>"; gives the player id and the time, or nothing.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseSessionKey(std::string_view key);

}  // namespace tracker
