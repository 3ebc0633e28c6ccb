#pragma once
// How long the player has the game in front of them and which ads they watched, reported to the tracker.
//
// Legacy mode: one fire-and-forget "updateSession" when the game goes to the background. Impression mode
// (the default): every 30 s of game time and on each trip to the background the collected time and
// impressions become a keyed entry in a stored outbox, sent with "updateSessionData" and dropped from the
// outbox only once the tracker took it; the delivered keys are then confirmed with
// "updateSessionDataSuccess". Every stage lives in the preference store, so a kill or an outage loses at
// most the foreground time since the last report.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "engine/routine.hpp"
#include "gm/stopwatch.hpp"
#include "gm/tracker_requests.hpp"
#include "runtime/ad_format.hpp"
#include "runtime/serializable_dictionary.hpp"
#include "runtime/vor_log.hpp"

namespace VantorUtilities {
class VorCoroutine;
}

namespace VantorGM {

// One ad impression as stored and sent: g group type, n network, f unit format, c count, r revenue.
using ImpressionData = ImpressionRecord;
using ImpressionDataContainer = ImpressionContainer;
// One outbox entry: k key, d seconds, i an impression container as JSON text.
using SentSessionData = SessionEntry;
using SentSessionDataContainer = SessionDataContainer;

class VorGmSessionReporting {
public:
    static constexpr float _retryInterval = 10.0f;
    static constexpr float _sendSessionDataInterval = 30.0f;
    static constexpr const char* _retrySessionDataKey = "RetrySessionData";
    static constexpr const char* _retrySessionSuccessDataKey = "RetrySessionSuccess";

    static constexpr const char* RawImpressionDataKey = "gmRawImpressionData";
    static constexpr const char* SentImpressionDataKey = "gmSentImpressionData";
    static constexpr const char* UpdatedSessionDataKeysKey = "gmUpdatedSessionDataKeys";
    static constexpr const char* SessionDurationKey = "gmSessionDuration";
    // The Unix second of the last entry key handed out: every new key is made strictly greater.
    static constexpr const char* LastSessionKeyTimeKey = "gmLastSessionKeyTime";

    VorGmSessionReporting();
    ~VorGmSessionReporting();
    VorGmSessionReporting(const VorGmSessionReporting&) = delete;
    VorGmSessionReporting& operator=(const VorGmSessionReporting&) = delete;

    void SaveAdWatched(const ImpressionData& impressionData);
    void SaveAdWatched(VantorUtilities::AdFormat adFormat);
    void UpdateEstimatedAdRevenue(double revenue, const std::string& adFormat);

    // The timer step of pause, focus and the tracking prompt: stopping reports the time measured so far.
    void HandleTimerAndReportSession(bool shouldStop);
    void ReportSession(int duration, bool updateDuration);
    void NotifyServerWithKeys();

    void StartIntervalRoutine();
    void StopIntervalRoutine();
    bool IsIntervalRoutineRunning() const;
    bool IsSessionDataUpdateInProgress() const { return _isSessionDataUpdateInProgress; }
    const Stopwatch& SessionStopwatch() const { return _stopwatch; }

    // The stored outbox, or an empty one when nothing readable is stored.
    static SentSessionDataContainer ReadOutbox();

private:
    // Run guarded by _life: none of them resumes once the reporter is gone.
    engine::Routine SendSessionDataInInterval();
    engine::Routine NotifyServerRoutine();
    engine::Routine ReportSessionForNewMarketing(bool updateDuration);
    void LegacyReport();
    void ClearImpressions();
    void WriteRawImpressions();
    std::string NextSessionKey();
    bool IsLegacy() const;

    bool _isSessionDataUpdateInProgress = false;
    int _rewardedCountInCurrentSession = 0;
    int _interstitialCountInCurrentSession = 0;
    int _bannerCountInCurrentSession = 0;
    double _estimatedBannerRevenue = 0.0;
    double _estimatedInterstitialRevenue = 0.0;
    double _estimatedRewardedRevenue = 0.0;
    std::weak_ptr<VantorUtilities::VorCoroutine> _sendSessionDataInIntervalEnumerator;
    Stopwatch _stopwatch;
    VantorUtilities::OrderedDictionary<std::string, ImpressionData> _impressionDataCollection;
    VantorUtilities::VorLog _log{"VorGmSessionReporting", VantorUtilities::DebugLevels::Debug};

    engine::Subscription _nativePrompt;
    engine::Subscription _authorization;
    engine::Subscription _pause;
    engine::Subscription _focus;
    engine::Lifetime _life;  // last: it ends first
};

}  // namespace VantorGM
