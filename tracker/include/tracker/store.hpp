#pragma once
// The tracker's SQLite database (write-ahead log): players and everything they reported. A request is
// answered only after its rows are committed, so an acknowledged report survives a killed tracker.
// One connection behind a mutex: SQLite takes one writer at a time anyway.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tracker/protocol.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tracker {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Registration {
    std::int64_t gameId = 0;
    std::string deviceId;
    std::int64_t platform = 0;
    std::int64_t environment = 0;
    std::int64_t userAge = 0;
    std::string lang, deviceModel, deviceOs, clientVersion;
    std::optional<std::string> advertiserId;
};

struct Player {
    std::int64_t id = 0;
    bool isNew = false;
    int abTestId = 0;  // 0: in no test
    int abTestGroup = 0;
};

struct LegacySession {
    std::int64_t playerId = 0;
    std::int64_t duration = 0, rewarded = 0, interstitial = 0, banner = 0;
    std::int64_t estBanner = 0, estInterstitial = 0, estRewarded = 0;
};

struct Payment {
    std::int64_t playerId = 0;
    bool isSubscription = false;
    std::string receipt;
    std::optional<std::string> price;  // kept as sent: the decimal text
    std::optional<std::string> currency;
    bool userInitiated = false;
};

struct PerformanceReport {
    std::int64_t gameId = 0;
    std::string deviceModel, deviceOs;
    std::int64_t qualitySetting = 0, initialFps = 0, finalFps = 0;
};

class Store {
public:
    // Opens or creates the database; throws StoreError when it cannot.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The same (game, device) always gets the same player; a new one gets a fresh random id above 2^53
    // and the A/B assignment `assign` gives (test id, group).
    Player Register(const Registration& registration, std::int64_t nowMs,
                    const std::function<std::pair<int, int>()>& assign);
    bool HasPlayer(std::int64_t gameId, std::int64_t playerId);

    enum class PlayerText { AdvertiserId, PushToken, Attribution };
    void SetPlayerText(std::int64_t playerId, PlayerText field, const std::string& value);
    void SetAbTest(std::int64_t playerId, int testId, int group);

    // Entries whose key was stored before are skipped; gives how many were new.
    int AddSessionEntries(std::int64_t playerId, const std::vector<SessionEntry>& entries, std::int64_t nowMs);
    // Gives how many keys were not confirmed before.
    int ConfirmKeys(const std::vector<std::string>& keys, std::int64_t nowMs);
    void AddLegacySession(const LegacySession& session, std::int64_t nowMs);
    void AddProgress(std::int64_t playerId, const std::vector<ProgressRecord>& records, std::int64_t nowMs);
    std::int64_t AddPayment(const Payment& payment, std::int64_t nowMs);
    void AddPerformance(const PerformanceReport& report, std::int64_t nowMs);

    // What the dashboard shows: players, days, the progress funnel, quality levels and totals.
    // Player ids are texts there: a browser reads JSON numbers as doubles.
    nlohmann::ordered_json Summary();

private:
    class Statement;
    sqlite3_stmt* Prepare(const char* sql);
    void Exec(const char* sql);
    std::int64_t Scalar(const char* sql);

    std::mutex _mutex;
    sqlite3* _db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
    std::mt19937_64 _random;
};

}  // namespace tracker
