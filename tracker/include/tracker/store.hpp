#pragma once
// What the tracker keeps: players and everything they reported. The endpoints and the dashboard see only
// this interface, so the database behind it can change without them. A call returns after its rows are
// committed, so an acknowledged report survives a killed tracker; calls may come from many threads at once.
// Storage trouble throws StoreError: nothing is acknowledged, and the client keeps its data and retries.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tracker/protocol.hpp"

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

// What the dashboard shows: totals, the 50 players seen last, the last 30 days, the progress funnel
// ("GameStart" first, then the levels in number order: "L012" before "L1234") with where players stopped,
// the quality levels, the retention of each day's new players and the A/B groups side by side.
struct StoreSummary {
    struct Totals {
        std::int64_t players = 0, sessionEntries = 0, confirmedKeys = 0, legacySessions = 0, progressRecords = 0,
                     payments = 0, performanceReports = 0;
    };
    struct PlayerRow {
        std::int64_t id = 0;
        std::string deviceId;
        std::int64_t firstSeen = 0, lastSeen = 0, platform = 0;
        std::string clientVersion;
        std::int64_t abTestId = 0, abTestGroup = 0;
        bool hasAdvertiserId = false, hasAttribution = false, hasPushToken = false;
    };
    struct Day {
        std::string day;  // YYYY-MM-DD in UTC
        std::int64_t players = 0, sessions = 0, foregroundSeconds = 0;
    };
    struct Step {
        std::string stepName;
        std::int64_t players = 0, successes = 0, failures = 0, seconds = 0;
        std::int64_t stopped = 0;  // players whose last record is this step
    };
    struct Quality {
        std::int64_t qualitySetting = 0, reports = 0;
        double avgInitialFps = 0, avgFinalFps = 0;
    };

    // Players whose first session fell on `day`, and how many of them played again 1, 3 and 7 days later.
    struct Cohort {
        std::string day;
        std::int64_t players = 0, day1 = 0, day3 = 0, day7 = 0;
    };
    struct Group {
        std::int64_t abTestId = 0, abTestGroup = 0, players = 0;
        std::int64_t levelsWon = 0, levelsPlayed = 0, sessions = 0, sessionSeconds = 0;
    };

    Totals totals;
    std::vector<PlayerRow> players;  // last seen first
    std::vector<Day> days;           // newest first
    std::vector<Step> funnel;
    std::vector<Quality> quality;  // by quality level
    std::vector<Cohort> cohorts;   // newest first
    std::vector<Group> groups;     // by test, then group
};

// The summary as the dashboard page reads it. Player ids are texts there: a browser reads JSON numbers
// as doubles.
nlohmann::ordered_json ToJson(const StoreSummary& summary);
// Days since 1970 as YYYY-MM-DD (UTC).
std::string DayText(std::int64_t unixDay);

class Store {
public:
    virtual ~Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The same (game, device) always gets the same player; a new one gets a fresh random id above 2^53
    // and the A/B assignment `assign` gives (test id, group).
    virtual Player Register(const Registration& registration, std::int64_t nowMs,
                            const std::function<std::pair<int, int>()>& assign) = 0;
    virtual bool HasPlayer(std::int64_t gameId, std::int64_t playerId) = 0;

    enum class PlayerText { AdvertiserId, PushToken, Attribution };
    virtual void SetPlayerText(std::int64_t playerId, PlayerText field, const std::string& value) = 0;
    virtual void SetAbTest(std::int64_t playerId, int testId, int group) = 0;

    // Entries whose key was stored before are skipped; gives how many were new.
    virtual int AddSessionEntries(std::int64_t playerId, const std::vector<SessionEntry>& entries,
                                  std::int64_t nowMs) = 0;
    // Gives how many keys were not confirmed before.
    virtual int ConfirmKeys(const std::vector<std::string>& keys, std::int64_t nowMs) = 0;
    virtual void AddLegacySession(const LegacySession& session, std::int64_t nowMs) = 0;
    virtual void AddProgress(std::int64_t playerId, const std::vector<ProgressRecord>& records, std::int64_t nowMs) = 0;
    // Gives the payment's id.
    virtual std::int64_t AddPayment(const Payment& payment, std::int64_t nowMs) = 0;
    virtual void AddPerformance(const PerformanceReport& report, std::int64_t nowMs) = 0;

    virtual StoreSummary Summary() = 0;

protected:
    Store() = default;
};

}  // namespace tracker
