#include "gm/vor_gm_session_reporting.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/application.hpp"
#include "engine/http.hpp"
#include "engine/json.hpp"
#include "engine/preferences.hpp"
#include "engine/scope_exit.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "runtime/coroutine_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

using VantorUtilities::AdFormat;
using VantorUtilities::CoroutineController;

namespace {

constexpr const char* kNotInitialized = "Vantor GM is NOT initialized yet!";
constexpr const char* kEmptyContainer = "{}";

const char* AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::None: return "None";
        case AdFormat::Banner: return "Banner";
        case AdFormat::Interstitial: return "Interstitial";
        case AdFormat::RewardedVideo: return "RewardedVideo";
        case AdFormat::Native: return "Native";
    }
    return "Unknown";
}

// Adds in 64 bits and then limits the result, so a full counter stays full instead of wrapping:
// 2147483647 + 10 gives 2147483647.
int AddClamped(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(
        std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The stored keys with the sent ones taken off the front: keys appended while the confirmation was in
// flight stay for the next one.
std::string WithoutConfirmed(const std::string& stored, const std::string& sent) {
    // With "7_100,7_101" sent and "7_100,7_101,7_102" stored, the rest is ",7_102", which loses
    // its comma and becomes "7_102". If the stored text no longer begins with the sent text,
    // nothing is removed.
    if (stored.compare(0, sent.size(), sent) != 0) return stored;
    std::string rest = stored.substr(sent.size());
    if (!rest.empty() && rest.front() == ',') rest.erase(0, 1);
    return rest;
}

}  // namespace

VorGmSessionReporting::VorGmSessionReporting() {
    // Impressions saved by an earlier run are still waiting in the store; a watch saved now must not
    // overwrite them.
    if (auto stored = engine::FromJsonText<ImpressionDataContainer>(
            engine::Prefs().GetString(RawImpressionDataKey, kEmptyContainer))) {
        for (const ImpressionData& record : stored->impressionDataList)
            _impressionDataCollection[record.n + "_" + record.f] = record;
    }

    _nativePrompt = VorGmIDFAController::IDFANativeUiAuthorizationInitiated.Subscribe(
        [this](bool atStart, bool /*isInitial*/, int /*count*/) {
            if (atStart) _stopwatch.Stop();
        });
    _authorization = VorGmIDFAController::AuthorizationStatusChanged.Subscribe(
        [this](IDFAAuthorizationStatus) { HandleTimerAndReportSession(false); });
    VorGmControllerBase::DoAfterInitialized(_life.Guard([this] {
        _pause = VorGmControllerBase::PauseStateChanged.Subscribe(
            [this](bool paused) { HandleTimerAndReportSession(paused); });
        _focus = VorGmControllerBase::FocusStateChanged.Subscribe(
            [this](bool focused) { HandleTimerAndReportSession(!focused); });
        _stopwatch.Start();
    }));
    VorGm::DoAfterInitialized(_life.Guard([this] {
        if (IsLegacy()) return;
        // Resends what earlier runs left in the outbox and turns their leftover time into an entry.
        ReportSession(0, false);
        // A resend in flight starts the 30 s cycle when it is taken; while it fails the cycle stays paused
        // and the 10 s retries run, as after any failed report.
        if (!_isSessionDataUpdateInProgress) StartIntervalRoutine();
    }));
}

VorGmSessionReporting::~VorGmSessionReporting() {
    // Stopped directly: the scheduler's registry may already be gone when the client is torn down.
    if (auto interval = _sendSessionDataInIntervalEnumerator.lock()) interval->Stop();
}

bool VorGmSessionReporting::IsLegacy() const { return VorGm::GameSettings().LegacyMarketingEnabled(); }

// Merges by the key n_f and saves at once, so the watch does not depend on a later report to reach
// the store. A stored c of 2 and r of 0.5 plus a new c of 1 and r of 0.25 become 3 and 0.75; the
// other fields keep their stored values.
void VorGmSessionReporting::SaveAdWatched(const ImpressionData& impressionData) {
    const std::string key = impressionData.n + "_" + impressionData.f;
    if (ImpressionData* stored = _impressionDataCollection.Find(key)) {
        ImpressionData merged = *stored;
        merged.c = AddClamped(stored->c, impressionData.c);
        merged.r = stored->r + impressionData.r;
        *stored = merged;
    } else {
        _impressionDataCollection.Add(key, impressionData);
    }
    WriteRawImpressions();
}

// Raises the counter that LegacyReport sends and also saves a generic record for the outbox path.
// A format without a counter, such as Native, is logged and leaves both untouched.
void VorGmSessionReporting::SaveAdWatched(AdFormat adFormat) {
    switch (adFormat) {
        case AdFormat::Banner: ++_bannerCountInCurrentSession; break;
        case AdFormat::RewardedVideo: ++_rewardedCountInCurrentSession; break;
        case AdFormat::Interstitial: ++_interstitialCountInCurrentSession; break;
        default: _log.Error(std::string("Enter a valid AdFormat! Current AdFormat: ") + AdFormatName(adFormat)); return;
    }
    // The format is not put into the record, so banner, rewarded and interstitial watches saved
    // this way share one key and add up in one record.
    ImpressionData record;
    record.n = "NaN";
    record.c = 1;
    record.r = 0.0;
    SaveAdWatched(record);
    _log.Debug("Ad Watch is count");
}

// These sums are read only by LegacyReport, hence the mode check. Formats are matched by a
// case-sensitive substring, so "banner_top" counts as a banner, and a name with none of the three
// words changes no sum.
void VorGmSessionReporting::UpdateEstimatedAdRevenue(double revenue, const std::string& adFormat) {
    if (!IsLegacy()) {
        _log.Debug("Can not update estimated ad revenues because legacy marketing is not enabled!");
        return;
    }
    if (adFormat.find("banner") != std::string::npos) _estimatedBannerRevenue += revenue;
    if (adFormat.find("interstitial") != std::string::npos) _estimatedInterstitialRevenue += revenue;
    if (adFormat.find("rewarded") != std::string::npos) _estimatedRewardedRevenue += revenue;
    _log.Debug("Updated estimated ad revenue for " + adFormat + " by " + InvariantNumber(revenue));
}

// Acts only on a change of state, so repeated events are harmless: a stop reports the elapsed
// seconds, and a start begins again from zero because those seconds were already handed over.
void VorGmSessionReporting::HandleTimerAndReportSession(bool shouldStop) {
    if (shouldStop && _stopwatch.IsRunning()) {
        _stopwatch.Stop();
        ReportSession(_stopwatch.ElapsedWholeSeconds(), true);
    } else if (!shouldStop && !_stopwatch.IsRunning()) {
        _stopwatch.Restart();
    }
}

void VorGmSessionReporting::ReportSession(int duration, bool updateDuration) {
    engine::PreferenceStore& prefs = engine::Prefs();
    // The duration, and the session moving into the outbox with the impressions cleared behind it (the
    // report's first step runs within this call), are stored in one commit: a kill between them would
    // have reported the same session twice.
    engine::PreferenceBatch batch(prefs);
    if (updateDuration) prefs.SetInt(SessionDurationKey, AddClamped(prefs.GetInt(SessionDurationKey, 0), duration));
    if (!VorGm::IsInitialized()) return;
    if (IsLegacy()) {
        LegacyReport();
        return;
    }
    if (_isSessionDataUpdateInProgress) {
        _log.Error("Task Is Already Running!");
        return;
    }
    // The first step runs now: an early end has put the flag back before this returns.
    engine::Application::Current().Service<engine::RoutineRunner>().Start(
        _life.Guard(ReportSessionForNewMarketing(updateDuration)));
}

void VorGmSessionReporting::LegacyReport() {
    if (!VorGm::IsInitialized()) {
        _log.Error(kNotInitialized);
        return;
    }
    SessionTotals totals;
    totals.duration = engine::Prefs().GetInt(SessionDurationKey, 0);
    // Leaving here keeps the counters and revenue sums, so they go out with a later report that
    // has time to show.
    if (totals.duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        return;
    }
    totals.rewardedWatched = _rewardedCountInCurrentSession;
    totals.interstitialWatched = _interstitialCountInCurrentSession;
    totals.bannerWatched = _bannerCountInCurrentSession;
    totals.estBannerRevenue = _estimatedBannerRevenue;
    totals.estInterstitialRevenue = _estimatedInterstitialRevenue;
    totals.estRewardedRevenue = _estimatedRewardedRevenue;
    (void)engine::Http().Post(TrackerRequests::UpdateSession(totals));  // fire and forget
    // No answer is awaited, so the totals restart as soon as the request is handed over.
    // ClearImpressions also zeroes the stored duration, which keeps the same seconds out of the
    // next report.
    _rewardedCountInCurrentSession = _interstitialCountInCurrentSession = _bannerCountInCurrentSession = 0;
    _estimatedBannerRevenue = _estimatedInterstitialRevenue = _estimatedRewardedRevenue = 0.0;
    ClearImpressions();
}

// Text that cannot be parsed counts as an empty outbox, so callers need no failure path.
SentSessionDataContainer VorGmSessionReporting::ReadOutbox() {
    const std::string text = engine::Prefs().GetString(SentImpressionDataKey, kEmptyContainer);
    if (auto outbox = engine::FromJsonText<SentSessionDataContainer>(text)) return *outbox;
    return {};
}

engine::Routine VorGmSessionReporting::ReportSessionForNewMarketing(bool updateDuration) {
    _isSessionDataUpdateInProgress = true;
    engine::ScopeExit done(_life.Guard([this] { _isSessionDataUpdateInProgress = false; }));
    if (!VorGm::IsInitialized()) {
        _log.Error(kNotInitialized);
        co_return;
    }
    engine::PreferenceStore& prefs = engine::Prefs();
    const int duration = prefs.GetInt(SessionDurationKey, 0);
    if (updateDuration && duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        co_return;
    }
    const bool intervalWasRunning = IsIntervalRoutineRunning();
    StopIntervalRoutine();

    SentSessionDataContainer outbox = ReadOutbox();
    const std::string raw = prefs.GetString(RawImpressionDataKey, kEmptyContainer);
    if (duration > 0 || raw != kEmptyContainer) {
        SentSessionData entry;
        entry.k = NextSessionKey();
        entry.d = duration;
        entry.i = raw;
        _log.Debug(fmt::format("NewSessionData: Duration: {0}, ImpressionData: {1} ", duration, raw));
        outbox.impressionDataList.push_back(std::move(entry));
        prefs.SetString(SentImpressionDataKey, engine::ToJsonText(outbox));
        ClearImpressions();
    }

    std::vector<std::string> keys;
    keys.reserve(outbox.impressionDataList.size());
    for (const SentSessionData& entry : outbox.impressionDataList) keys.push_back(entry.k);
    if (keys.empty()) {
        // Nothing was due: a cycle that was running keeps running.
        if (intervalWasRunning) StartIntervalRoutine();
        co_return;
    }

    const std::string text = engine::ToJsonText(outbox);
    _log.Debug(fmt::format("Sending Session Data:\n{0}", text));
    auto operation = engine::Http().Post(TrackerRequests::UpdateSessionData(outbox));
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    if (response.status != 200) {
        _log.Error(fmt::format("ReportSessionForNewMarketing FAILED!\nresponseCode: {0}\nerror: {1}\ntext: {2}",
                               response.status, response.error, LoggableText(response.body)));
        CoroutineController::DoAfterGivenTime(_retryInterval,
                                              _life.Guard([this, duration] { ReportSession(duration, false); }),
                                              std::string(_retrySessionDataKey), false);
        co_return;
    }

    // The keys are stored before the entries leave the outbox: a process killed between the two writes
    // then confirms a key twice instead of never.
    engine::PreferenceStore& store = engine::Prefs();
    std::string joined = store.GetString(UpdatedSessionDataKeysKey, "");
    for (const std::string& key : keys) {
        if (!joined.empty()) joined += ',';
        joined += key;
    }
    store.SetString(UpdatedSessionDataKeysKey, joined);

    outbox = ReadOutbox();
    auto& list = outbox.impressionDataList;
    for (const std::string& key : keys) {
        auto last = std::find_if(list.rbegin(), list.rend(), [&](const SentSessionData& e) { return e.k == key; });
        if (last != list.rend()) list.erase(std::next(last).base());
    }
    store.SetString(SentImpressionDataKey, list.empty() ? std::string(kEmptyContainer) : engine::ToJsonText(outbox));
    NotifyServerWithKeys();
    StartIntervalRoutine();
}

void VorGmSessionReporting::NotifyServerWithKeys() {
    if (engine::Prefs().GetString(UpdatedSessionDataKeysKey, "").empty()) {
        _log.Error("No keys to notify server!");
        return;
    }
    CoroutineController::StartCoroutine(_life.Guard(NotifyServerRoutine()));
}

engine::Routine VorGmSessionReporting::NotifyServerRoutine() {
    if (!VorGm::IsInitialized()) {
        _log.Error(kNotInitialized);
        co_return;
    }
    const std::string keys = engine::Prefs().GetString(UpdatedSessionDataKeysKey, "");
    _log.Debug("Sending UpdateSessionDataSuccess with: " + keys);
    auto operation = engine::Http().Post(TrackerRequests::UpdateSessionDataSuccess({keys}));
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    if (response.status == 200) {
        _log.Debug("UpdateSessionDataSuccess successful");
        engine::Prefs().SetString(UpdatedSessionDataKeysKey,
                                  WithoutConfirmed(engine::Prefs().GetString(UpdatedSessionDataKeysKey, ""), keys));
        co_return;
    }
    _log.Error(fmt::format("NotifyServer FAILED!\nresponseCode: {0}\nerror: {1}\ntext: {2}", response.status,
                           response.error, LoggableText(response.body)));
    CoroutineController::DoAfterGivenTime(_retryInterval, _life.Guard([this] { NotifyServerWithKeys(); }),
                                          std::string(_retrySessionSuccessDataKey), false);
}

engine::Routine VorGmSessionReporting::SendSessionDataInInterval() {
    while (true) {
        co_yield engine::WaitForSeconds{_sendSessionDataInterval};
        _log.Debug("Interval arrived. Send Session Data!");
        // Time in the background was already reported when the stopwatch stopped; the interval only
        // reports foreground time and never starts the stopwatch behind a pause.
        if (!_stopwatch.IsRunning()) continue;
        _stopwatch.Stop();
        ReportSession(_stopwatch.ElapsedWholeSeconds(), true);
        _stopwatch.Restart();
    }
}

void VorGmSessionReporting::StartIntervalRoutine() {
    StopIntervalRoutine();
    _sendSessionDataInIntervalEnumerator =
        CoroutineController::StartCoroutine(_life.Guard(SendSessionDataInInterval()));
}

bool VorGmSessionReporting::IsIntervalRoutineRunning() const {
    auto interval = _sendSessionDataInIntervalEnumerator.lock();
    return interval && interval->Running();
}

void VorGmSessionReporting::StopIntervalRoutine() {
    auto interval = _sendSessionDataInIntervalEnumerator.lock();
    _sendSessionDataInIntervalEnumerator.reset();
    if (!interval || !interval->Running()) return;
    // The registry is asked for this exact coroutine, since its key may be gone or belong to
    // another one. Stopping by key alone could end the wrong routine.
    auto it = CoroutineController::Coroutines.find(interval->Key);
    if (it != CoroutineController::Coroutines.end() && it->second == interval) {
        CoroutineController::StopCoroutine(interval->Key);
    } else {
        interval->Stop();
    }
}

// Clears memory and store together, otherwise the next WriteRawImpressions would bring sent
// records back. Call it only after the stored duration has been taken into a report.
void VorGmSessionReporting::ClearImpressions() {
    _impressionDataCollection.Clear();
    engine::Prefs().SetString(RawImpressionDataKey, kEmptyContainer);
    engine::Prefs().SetInt(SessionDurationKey, 0);
}

// Rewrites the full collection each time. An empty one is stored as the exact text "{}", which
// ReportSessionForNewMarketing compares against to see whether impressions are due.
void VorGmSessionReporting::WriteRawImpressions() {
    if (_impressionDataCollection.Count() == 0) {
        engine::Prefs().SetString(RawImpressionDataKey, kEmptyContainer);
        return;
    }
    ImpressionDataContainer container;
    container.impressionDataList = _impressionDataCollection.Values();
    engine::Prefs().SetString(RawImpressionDataKey, engine::ToJsonText(container));
}

// Builds player id and seconds into a key whose time part strictly rises, even across runs or when
// the clock steps back. With 1000 stored, a clock at 1000 or 990 gives 1001 and one at 1005 gives
// 1005; player 7 would get "7_1001".
std::string VorGmSessionReporting::NextSessionKey() {
    const auto since = VorGm::ServerTimeNow().time_since_epoch();
    const std::int64_t now = std::chrono::floor<std::chrono::seconds>(since).count();
    const std::int64_t last = engine::Prefs().GetLong(LastSessionKeyTimeKey, std::numeric_limits<std::int64_t>::min());
    // The minimum value marks that no key was made yet; it is tested separately so the first key
    // takes the clock as it is.
    const std::int64_t seconds = last == std::numeric_limits<std::int64_t>::min() ? now : std::max(now, last + 1);
    engine::Prefs().SetLong(LastSessionKeyTimeKey, seconds);
    return std::to_string(VorGm::PlayerId()) + "_" + std::to_string(seconds);
}

}  // namespace VantorGM
