#pragma once
// Every request of the tracker protocol: the form fields after the common ones, in order, the records
// carried as JSON text inside them, and each endpoint's time-out. The parts that send them decide when.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/http.hpp"
#include "engine/json.hpp"

namespace VantorGM {

class VorGmConfig;

// Compact JSON, keys in this order.
struct ImpressionRecord {
    std::string g;   // ad group type
    std::string n;   // ad network
    std::string f;   // ad unit format
    int c = 0;       // watch count
    double r = 0.0;  // ad revenue
};
struct ImpressionContainer {
    std::vector<ImpressionRecord> impressionDataList;
};
struct SessionEntry {
    std::string k;         // player id, "_", Unix seconds of the server clock
    int d = 0;             // session seconds
    std::string i = "{}";  // an impression container as JSON text
};
struct SessionDataContainer {
    std::vector<SessionEntry> impressionDataList;
};
struct ProgressRecord {
    std::string stepName;
    int stepCount = 0;
    int stepDuration = 0;  // seconds
    int status = 0;        // 1 success, 0 failure
};

HV_JSON_RECORD(ImpressionRecord, g, n, f, c, r)
HV_JSON_RECORD(ImpressionContainer, impressionDataList)
HV_JSON_RECORD(SessionEntry, k, d, i)
HV_JSON_RECORD(SessionDataContainer, impressionDataList)
HV_JSON_RECORD(ProgressRecord, stepName, stepCount, stepDuration, status)

struct SessionTotals {
    int duration = 0;  // whole seconds
    int rewardedWatched = 0;
    int interstitialWatched = 0;
    int bannerWatched = 0;
    double estBannerRevenue = 0.0;
    double estInterstitialRevenue = 0.0;
    double estRewardedRevenue = 0.0;
};

class TrackerRequests {
public:
    static constexpr double kNoTimeout = 0.0;

    // The "initialize" form; advertiserIdAdded tells whether the stored advertising id went with it.
    static engine::Form InitializeForm(const VorGmConfig& config, bool& advertiserIdAdded);
    static engine::HttpRequest Initialize(const VorGmConfig& config, bool& advertiserIdAdded, double timeoutSeconds);

    static engine::HttpRequest Payment(bool isSubscription, const std::string& receipt, std::optional<double> price,
                                       const std::optional<std::string>& currency, bool userInitiated);
    static engine::HttpRequest UpdatePlayerAppsFlyerAttributes(const std::string& conversionData);
    static engine::HttpRequest UpdatePlayerPushAttributes(const std::string& pushToken);
    static engine::HttpRequest UpdatePlayerAbTestAttributes(int abTestId, int abTestGroup);
    static engine::HttpRequest UpdatePlayerAdvertiserId(const std::string& advertiserId);
    static engine::HttpRequest UpdateSession(const SessionTotals& totals);
    static engine::HttpRequest UpdateSessionData(const SessionDataContainer& sessionData);
    static engine::HttpRequest UpdateSessionDataSuccess(const std::vector<std::string>& keys);
    static engine::HttpRequest UpdatePlayerProgress(const std::vector<ProgressRecord>& progress);
    static engine::HttpRequest Performance(const std::string& deviceModel, const std::string& deviceOs,
                                           int qualitySetting, int initialFps, int finalFps);

    // Revenue as the tracker counts it: truncated toward zero, NaN as 0, clamped to the 64-bit range.
    static std::int64_t WholeRevenue(double revenue);
};

}  // namespace VantorGM
