#pragma once
// What the tracker answers and how it misbehaves on purpose, read from one JSON file:
//
//   {
//     "gameId": 42, "secretKey": "...",
//     "gameSettings": {"trackProgress": true, "liveTuneEnabled": true, "minClientVersion": 1.0},
//     "settings": {"dailyBonus": "25"},
//     "abTest": {"id": 3, "weights": [50, 50]},
//     "qualitySetting": 7,
//     "serverTimeOffsetMs": -3600000,
//     "bodyLimit": 1048576,
//     "database": "postgresql:///tracker?host=/run/postgresql",
//     "faults": {"failureRate": 0.1, "status": {"initialize": 503}, "delayMs": 200,
//                "blackHole": ["updateSessionData"], "blackHoleSeconds": 60, "malformed": ["performance"],
//                "rejectProgress": true}
//   }
//
// Every key is optional; "gameSettings" keys go over the defaults below. Unknown keys are refused so a
// typo does not silently switch a fault off.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tracker {

// Endpoint sets accept "*" for every endpoint.
struct FaultSettings {
    double failureRate = 0.0;           // share of requests answered 500, drawn per request
    std::map<std::string, int> status;  // endpoint -> HTTP status answered instead of processing
                                        // (200 acknowledges without storing: a lost write)
    int delayMs = 0;                    // every answer waits this long
    std::set<std::string> blackHole;    // accepted and never answered...
    int blackHoleSeconds = 60;          // ...for this long: past every client time-out, and a held
                                        // worker comes back before retries can take them all
    std::set<std::string> malformed;    // answered 200 with a body that is not JSON
    bool rejectProgress = false;        // "updatePlayerProgress" answers "ServerReturnCode" -1

    static bool Covers(const std::set<std::string>& endpoints, const std::string& endpoint) {
        return endpoints.count("*") != 0 || endpoints.count(endpoint) != 0;
    }
};

// New players get group g of test `id` with probability weights[g] / sum(weights), decided by a hash of
// the device id so the same device lands in the same group on every tracker.
struct AbTestRule {
    int id = 0;  // 0: no test runs
    std::vector<int> weights{50, 50};
};

struct TrackerConfig {
    std::int64_t gameId = 0;  // 0: any game id other than 0 is accepted
    std::string secretKey;    // never logged; see SecretKeySource in the executable
    nlohmann::ordered_json gameSettings = DefaultGameSettings();
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    AbTestRule abTest;
    std::optional<int> qualitySetting;
    std::int64_t serverTimeOffsetMs = 0;
    std::size_t bodyLimit = 1 << 20;
    std::string database;  // postgresql://... or a SQLite file; empty: the data directory's SQLite file
    FaultSettings faults;

    static nlohmann::ordered_json DefaultGameSettings();
    // Reads the keys present in `document` over the current values.
    bool Apply(const nlohmann::json& document, std::string* error);
    bool Load(const std::filesystem::path& file, std::string* error);
};

}  // namespace tracker
