/*
 * Builds the HTTP requests for the tracker's endpoints. Each builder starts from the common form
 * of VorGm::CreateRequest, mostly with the player id added by WithPlayer, appends its own fields
 * and hands the form to VorGm::CreatePost together with a timeout. Nothing is sent here: the
 * caller posts the request and judges the answer. The id and config are read when a request is
 * built, so one built before registration carries player id 0.
 */
#include "gm/tracker_requests.hpp"

#include <cmath>

#include "gm/vor_gm.hpp"
#include "gm/vor_gm_config.hpp"
#include "text_form.hpp"

namespace VantorGM {

namespace {

engine::Form WithPlayer() {
    engine::Form form = VorGm::CreateRequest();
    form.Add("playerId", VorGm::PlayerId());
    return form;
}

}  // namespace

// Starts from the form without a player id, since this request is the one that obtains it.
// advertiserIdAdded tells the caller whether the id went along; InitializeRoutine marks it as
// delivered only after the tracker has accepted the registration.
engine::Form TrackerRequests::InitializeForm(const VorGmConfig& config, bool& advertiserIdAdded) {
    engine::Form form = VorGm::CreateRequest();
    form.Add("platform", config.PlatformId());
    form.Add("environment", static_cast<int>(config.Environment()));
    form.Add("deviceId", config.DeviceId());
    form.Add("userAge", config.UserAge());
    form.Add("lang", config.Language());
    form.Add("deviceModel", config.DeviceModel());
    form.Add("deviceOs", config.DeviceOs());
    form.Add("clientVersion", config.ClientVersionText());
    const std::string advertisingId = config.AdvertisingId();
    advertiserIdAdded = !advertisingId.empty();
    if (advertiserIdAdded) form.Add("advertiserId", advertisingId);
    return form;
}

engine::HttpRequest TrackerRequests::Initialize(const VorGmConfig& config, bool& advertiserIdAdded,
                                                double timeoutSeconds) {
    // Uses the same form as InitializeForm, so a field added there reaches both ways of building
    // the request.
    return VorGm::CreatePost("initialize", InitializeForm(config, advertiserIdAdded), timeoutSeconds);
}

engine::HttpRequest TrackerRequests::Payment(bool isSubscription, const std::string& receipt,
                                             std::optional<double> price, const std::optional<std::string>& currency,
                                             bool userInitiated) {
    engine::Form form = WithPlayer();
    form.Add("isSubscription", isSubscription);
    form.Add("receipt", receipt);
    // An unknown price or currency is left out of the form instead of being sent as zero or blank,
    // so the two cases stay distinguishable. InvariantNumber writes 4.99 with a point in every
    // locale.
    if (price) form.Add("price", InvariantNumber(*price));
    if (currency) form.Add("currency", *currency);
    form.Add("userInitiated", userInitiated);
    return VorGm::CreatePost("payment", form, kNoTimeout);
}

engine::HttpRequest TrackerRequests::UpdatePlayerAppsFlyerAttributes(const std::string& conversionData) {
    engine::Form form = WithPlayer();
    form.Add("conversionData", conversionData);
    return VorGm::CreatePost("updatePlayerAppsFlyerAttributes", form, 10.0);
}

engine::HttpRequest TrackerRequests::UpdatePlayerPushAttributes(const std::string& pushToken) {
    engine::Form form = WithPlayer();
    form.Add("pushToken", pushToken);
    return VorGm::CreatePost("updatePlayerPushAttributes", form, 10.0);
}

engine::HttpRequest TrackerRequests::UpdatePlayerAbTestAttributes(int abTestId, int abTestGroup) {
    engine::Form form = WithPlayer();
    form.Add("abTestId", abTestId);
    form.Add("abTestGroup", abTestGroup);
    return VorGm::CreatePost("updatePlayerAbTestAttributes", form, 10.0);
}

engine::HttpRequest TrackerRequests::UpdatePlayerAdvertiserId(const std::string& advertiserId) {
    engine::Form form = WithPlayer();
    form.Add("advertiserId", advertiserId);
    return VorGm::CreatePost("updatePlayerAdvertiserId", form, 10.0);
}

// Drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2, and NaN counts as 0. The
// limits lie just inside the 64-bit range, which ends near 9.22e18, because casting a double
// beyond it is undefined; anything past them is pinned to the largest or smallest integer.
std::int64_t TrackerRequests::WholeRevenue(double revenue) {
    if (std::isnan(revenue)) return 0;
    const double t = std::trunc(revenue);
    if (t >= 9.2e18) return INT64_MAX;
    if (t <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(t);
}

// Sends the totals as plain counts plus whole-number revenues. There is no entry key in this form,
// unlike the session data request below, whose entries can be confirmed one by one.
engine::HttpRequest TrackerRequests::UpdateSession(const SessionTotals& totals) {
    engine::Form form = WithPlayer();
    form.Add("duration", totals.duration);
    form.Add("rewardedWatched", totals.rewardedWatched);
    form.Add("interstitialWatched", totals.interstitialWatched);
    form.Add("bannerWatched", totals.bannerWatched);
    form.Add("estBannerRevenue", WholeRevenue(totals.estBannerRevenue));
    form.Add("estInterstitialRevenue", WholeRevenue(totals.estInterstitialRevenue));
    form.Add("estRewardedRevenue", WholeRevenue(totals.estRewardedRevenue));
    return VorGm::CreatePost("updateSession", form, kNoTimeout);
}

engine::HttpRequest TrackerRequests::UpdateSessionData(const SessionDataContainer& sessionData) {
    engine::Form form = WithPlayer();
    // The whole container travels as one JSON text inside a single form field, so several stored
    // entries go out in one request.
    form.Add("sessionData", engine::ToJsonText(sessionData));
    return VorGm::CreatePost("updateSessionData", form, 10.0);
}

// Keys are joined with commas, so "a" and "b" are sent as "a,b". Nothing is escaped, so a key must
// not contain a comma itself. The player id is not part of this request.
engine::HttpRequest TrackerRequests::UpdateSessionDataSuccess(const std::vector<std::string>& keys) {
    std::string joined;
    for (const auto& key : keys) {
        if (!joined.empty()) joined += ',';
        joined += key;
    }
    engine::Form form = VorGm::CreateRequest();
    form.Add("keys", joined);
    return VorGm::CreatePost("updateSessionDataSuccess", form, 10.0);
}

engine::HttpRequest TrackerRequests::UpdatePlayerProgress(const std::vector<ProgressRecord>& progress) {
    engine::Form form = WithPlayer();
    // All records go out as one JSON text, with a longer time limit than the other player updates
    // get.
    form.Add("progress", engine::DumpJson(engine::Json(progress)));
    return VorGm::CreatePost("updatePlayerProgress", form, 30.0);
}

engine::HttpRequest TrackerRequests::Performance(const std::string& deviceModel, const std::string& deviceOs,
                                                 int qualitySetting, int initialFps, int finalFps) {
    // Built without the player id, so a measurement does not depend on a finished registration.
    engine::Form form = VorGm::CreateRequest();
    form.Add("deviceModel", deviceModel);
    form.Add("deviceOs", deviceOs);
    form.Add("qualitySetting", qualitySetting);
    form.Add("initialFps", initialFps);
    form.Add("finalFps", finalFps);
    return VorGm::CreatePost("performance", form, kNoTimeout);
}

}  // namespace VantorGM
