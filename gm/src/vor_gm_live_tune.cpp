/*
 * Searches for a quality level from 1 to 10 that brings the measured frame rate up to a target,
 * then stores and reports it. Once VorGm is initialized, Start leads to LoadConfiguration, which
 * applies a stored level, else one from the server, else runs QuickTune. The caller then
 * alternates TakeSnapshot and ApplyResult: the first measures the current level, the second
 * compares the last two rates and either moves on through SetQualitySetting or ends in
 * SetFinalQualitySetting. They share _waitingForApplyResult, which refuses a new snapshot until
 * the last one is judged, and _isTuningCompleted, which closes the search.
 */
#include "gm/vor_gm_live_tune.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/http.hpp"
#include "engine/preferences.hpp"
#include "gm/tracker_requests.hpp"
#include "gm/vor_gm.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

namespace {

// SetQualitySetting clamps to this range, so the search may propose current - 1 or current + 1 at
// either end without checking.
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 10;

// Nearest integer, halves to even (9.5 gives 10, 8.5 gives 8).
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The level whose share of the resolution should bring `fps` up to the target.
int EstimatedLevel(float fps, int targetFps) {
    // A straight line from level 1 at 0 fps to level 10 at the target. With a target of 60, 30 fps
    // gives 30 * 9 / 60 + 1 = 5.5, rounded to 6, and 15 fps gives 3.25, so 3.
    const float estimate = fps * 9.0f / static_cast<float>(targetFps) + 1.0f;
    return std::clamp(RoundHalfEven(static_cast<double>(estimate)), kMinLevel, kMaxLevel);
}

std::string Fps(float fps) { return InvariantNumber(fps); }

// Takes its own copy of the logger: the report may outlive the live-tune object.
engine::Routine PerformanceReport(VantorUtilities::VorLog log, int level, int initialFps, int finalFps) {
    if (!VorGm::IsInitialized() || VorGm::Config() == nullptr) {
        log.Error("VorGm is NOT Initialized yet!");
        co_return;
    }
    const VorGmConfig& config = *VorGm::Config();
    log.Debug(fmt::format(
        "PerformanceReport:\nplayerId:{0}\ngameId: {1}\nqualitySetting: {2}\ninitialFps: {3}\nfinalFps: {4}",
        VorGm::PlayerId(), config.GameId(), level, initialFps, finalFps));
    auto operation = engine::Http().Post(
        TrackerRequests::Performance(config.DeviceModel(), config.DeviceOs(), level, initialFps, finalFps));
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    if (response.status != 200) {
        log.Error(fmt::format("Performance report REJECTED! responseCode: {0} errorCode: {1}", response.status,
                              LoggableText(response.body)));
        co_return;
    }
    // Status 200 is not enough for success: GetServerResult must accept the body as well.
    std::optional<Parameters> result;
    if (VorGmHelper::GetServerResult(response.body, result)) log.Info("Performance report is sent!");
}

}  // namespace

VorGmLiveTune::VorGmLiveTune() {
    VorGm::DoAfterInitialized(_life.Guard([this](const Parameters&, const VorGmGameSettings& settings) {
        // Must be set before Start, which returns at once if IsLiveTuneEnabled still sees the flag
        // as false.
        _isLiveTuneEnabledFromGameSettings = settings.LiveTuneEnabled();
        Start();
    }));
}

VorGmLiveTune::~VorGmLiveTune() = default;

bool VorGmLiveTune::IsLiveTuneEnabled() {
    // -1 means the preference has not been read yet. With no stored key the player's choice counts
    // as on, but that default is kept in memory and not written to the preferences. The game
    // settings can still veto either case.
    if (_isLiveTuneEnabled == -1) {
        if (!engine::Prefs().HasKey(LiveTuneEnabledKey)) {
            _isLiveTuneEnabled = 1;
            return _isLiveTuneEnabledFromGameSettings;
        }
        _isLiveTuneEnabled = engine::Prefs().GetInt(LiveTuneEnabledKey);
    }
    return _isLiveTuneEnabled == 1 && _isLiveTuneEnabledFromGameSettings;
}

void VorGmLiveTune::SetIsLiveTuneEnabled(bool value) {
    _isLiveTuneEnabled = value ? 1 : 0;
    engine::Prefs().SetInt(LiveTuneEnabledKey, _isLiveTuneEnabled);
}

void VorGmLiveTune::Start() {
    if (!IsLiveTuneEnabled()) return;
    _initialWidth = engine::Device().ScreenWidth();
    _initialHeight = engine::Device().ScreenHeight();
    _source = LiveTuneSource::None;
    VantorUtilities::CoroutineController::DoAfterFixedUpdate(_life.Guard([this] { LoadConfiguration(); }));
}

void VorGmLiveTune::LoadConfiguration() {
    // The stored level wins over the server's. A negative value counts as nothing stored, which is
    // also what the -1 default gives.
    const int stored = engine::Prefs().GetInt(QualitySettingKey, -1);
    if (stored >= 0) {
        // A stored level is the outcome of an earlier search, so tuning is closed and later
        // snapshots are refused.
        _isTuningCompleted = true;
        _receivedQualitySetting = stored;
        Log.Debug("Local Config will be applied. QualitySetting: " + std::to_string(stored));
        ApplyConfig(stored);
        _isConfigApplied = true;
        return;
    }
    if (!VantorUtilities::InternetConnectionController::HasConnection()) {
        QuickTune();
        return;
    }
    const VantorUtilities::JsonValue* received = VantorUtilities::FindIn(VorGm::CurrentParameters(), QualitySettingKey);
    if (received == nullptr) {
        Log.Debug("Server did NOT return any QualitySetting");
        QuickTune();
        return;
    }
    const std::optional<int> level = ParseInt(TextForm(*received));
    if (!level) {
        Log.Error("Server returned MALFORMED QualitySetting");
        QuickTune();
        return;
    }
    // Unlike the stored level, a server level leaves tuning open: snapshots may still move away
    // from it, and SetFinalQualitySetting then changes the source to Runtime.
    _source = LiveTuneSource::Remote;
    _receivedQualitySetting = *level;
    Log.Debug("Received QualitySetting from Server. QualitySetting: " + std::to_string(*level));
    ApplyConfig(*level);
    _isConfigApplied = true;
}

void VorGmLiveTune::ApplyConfig(int level) {
    Log.Info("Config will be applied. QualitySetting: " + std::to_string(level));
    SetQualitySetting(level);
}

void VorGmLiveTune::QuickTune() {
    if (!IsTuningAllowed()) return;
    Log.Debug("QuickTune is started. Taking sample");
    // TakeSnapshot passes duration times rate and then the rate, so 30 and 15 here amount to a
    // duration of 2.
    _fpsSampler.TakeSample(30, 15, _life.Guard([this](float average) {
        RecordSample(_currentQualitySetting, average);
        // With a target of 60, an average of 46 gives 0.77 and leaves the level alone, while 45
        // gives exactly 0.75 and is tuned: 45 * 9 / 60 + 1 = 7.75, so level 8.
        if (average / static_cast<float>(_targetFps) > 0.75) {
            Log.Debug("Average FPS: " + Fps(average) + ", No need to QuickTune!");
            return;
        }
        _initialFps = static_cast<int>(average);
        const int level = EstimatedLevel(average, _targetFps);
        Log.Debug("QuickTune is finished. Average FPS: " + Fps(average) + ", QualitySetting: " + std::to_string(level));
        SetQualitySetting(level);
    }));
}

void VorGmLiveTune::TakeSnapshot(int duration) {
    if (!IsTuningAllowed()) return;
    Log.Debug("Taking Snapshot");
    _fpsSampler.TakeSample(duration * SampleRate, SampleRate, _life.Guard([this](float average) {
        Log.Debug("## Average FPS: " + Fps(average));
        RecordSample(_currentQualitySetting, average);
        // Holds for the first snapshot if QuickTune has not already set a starting rate; later
        // snapshots leave _initialFps as it is.
        if (!(_fpsOnlastSnapshot > 0.0f) && _initialFps == -1) {
            _initialFps = static_cast<int>(average);
            Log.Debug("Initial FPS: " + std::to_string(_initialFps));
        }
        _waitingForApplyResult = true;
        // The old rate has to be shifted before it is overwritten, since ApplyResult judges the
        // difference between the two.
        _fpsOnPreviousSnapshot = _fpsOnlastSnapshot;
        _fpsOnlastSnapshot = average;
    }));
}

void VorGmLiveTune::ApplyResult() {
    if (_isTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return;
    }
    if (!_waitingForApplyResult) {
        Log.Debug("No Snapshot to Apply");
        return;
    }
    const float last = _fpsOnlastSnapshot;
    const float previous = _fpsOnPreviousSnapshot;
    // After a config was applied, one snapshot gives nothing to compare with; a negative previous
    // rate marks that. Clearing the waiting flag lets the caller take the second snapshot.
    if (_isConfigApplied && previous < 0.0f) {
        Log.Debug("Config applied but previous snapshot is NOT available. Wait for next capture.");
        _waitingForApplyResult = false;
        return;
    }
    _waitingForApplyResult = false;
    const int current = _currentQualitySetting;
    // Settles for 30 fps on slow devices, and nothing here raises the target again. For example,
    // 38 fps at level 5 is 0.63 of a target of 60, but 1.27 of 30, so it counts as reached.
    if (last <= static_cast<float>(_minInitialFpsLimit) || (current <= 5 && last <= 40.0f)) _targetFps = 30;
    const float target = static_cast<float>(_targetFps);
    const float ratio = last / target;
    const float change = (last - previous) / target;
    Log.Debug(
        fmt::format("FpsToTarget: {0},\nIncreaseInLastTry: {1},\nFpsOnPreviousSnapshot: {2},\n"
                    "CurrentQualitySetting: {3}",
                    Fps(ratio), Fps(change), Fps(previous), current));
    const double ratioWide = ratio;
    const double changeWide = change;
    // Halfway between the last two levels, halves to even: 10 and 5 give 7.5, so 8. Neighbours can
    // round back to the current level, as 5 and 6 give 5.5, so 6; the branches below then step by
    // one instead, or the search would stand still.
    const int midway = RoundHalfEven(static_cast<double>(_previousQualitySetting + current) * 0.5);
    if (ratio > 0.9f) {
        // A big jump suggests the level dropped further than needed. With a target of 60, going
        // from 36 to 58 fps gives a ratio of 0.97 and a change of 0.37, so a level between the two
        // is tried.
        if (ratioWide > 0.95 && changeWide > 0.3 && previous >= 0.0f) {
            Log.Debug("Target FPS is reached. But There was too big difference try higher value");
            SetQualitySetting(midway == current ? current + 1 : midway);
        } else {
            Log.Debug("Target FPS is reached");
            SetFinalQualitySetting(current);
        }
    } else if (std::fabs(changeWide) < 0.05) {
        Log.Debug("Nothing changed on last try, stay! targetFrameRate:" + Fps(last));
        SetFinalQualitySetting(current);
    } else if (changeWide < -0.2) {
        Log.Debug("Gone too bad, try lower value");
        SetQualitySetting(midway == current ? current - 1 : midway);
    } else if (changeWide < -0.05) {
        Log.Debug("Gone a little bad, go back and stay");
        // SetQualitySetting updates _currentQualitySetting, so the final call below must read the
        // member and not the local current, which still holds the level being left.
        SetQualitySetting(_previousQualitySetting);
        // Going back to a sampled level already ends the search there; one final level is enough.
        if (!_isTuningCompleted) SetFinalQualitySetting(_currentQualitySetting);
    } else {
        Log.Debug("Got better");
        // The rate improved but is still short, so the level must go down. With 48 fps, a target
        // of 60 and level 7, the estimate is 8.2, so 8; that is not below 7, and level 6 is taken.
        const int estimate = EstimatedLevel(last, _targetFps);
        SetQualitySetting(estimate >= current ? current - 1 : estimate);
    }
}

void VorGmLiveTune::SetQualitySetting(int level) {
    level = std::clamp(level, kMinLevel, kMaxLevel);
    // Has to come before the sample check: the current level usually has a sample already, and
    // re-applying it would otherwise be taken for a loop and end the search.
    if (level == _currentQualitySetting) {
        ApplyQualitySetting(level);
        return;
    }
    bool finish = false;
    // Being sent to a level that was measured before means the search is circling. The sample with
    // the highest rate wins, and the earlier one on a tie; its rate replaces the last snapshot so
    // that the final report matches the chosen level.
    if (SampleFor(level) != nullptr) {
        Log.Debug("We are in a loop, choose best sample and continue");
        int bestLevel = 0;
        float bestFps = 0.0f;
        for (const auto& [sampledLevel, fps] : _previousSamples) {
            if (fps > bestFps) {
                bestLevel = sampledLevel;
                bestFps = fps;
            }
        }
        Log.Debug("## BEST SAMPLE: QualitySetting: " + std::to_string(bestLevel) + ", FPS: " + Fps(bestFps));
        // Only samples of no rate at all leave level 0; the level stays a level.
        level = std::clamp(bestLevel, kMinLevel, kMaxLevel);
        _fpsOnlastSnapshot = bestFps;
        finish = true;
    }
    Log.Debug("Set QualitySetting: " + std::to_string(level));
    _previousQualitySetting = _currentQualitySetting;
    _currentQualitySetting = level;
    ApplyQualitySetting(level);
    // Must follow ApplyQualitySetting, which sets the frame rate to _targetFps; the final step
    // replaces that with the measured rate.
    if (finish) SetFinalQualitySetting(level);
}

void VorGmLiveTune::ApplyQualitySetting(int level) {
    engine::Device().SetTargetFrameRate(_targetFps);
    engine::Device().SetVSyncCount(0);
    // Raised even when the level has not changed, so listeners have to cope with repeats.
    QualitySettingsApplied.Raise(level);
}

void VorGmLiveTune::SetFinalQualitySetting(int level) {
    _isTuningCompleted = true;
    // Truncated, not rounded: 58.9 becomes 58.
    const int finalFps = static_cast<int>(_fpsOnlastSnapshot);
    Log.Info("Best value for Quality Setting is: " + std::to_string(level) +
             ", best FPS available: " + Fps(_fpsOnlastSnapshot));
    // LoadConfiguration finds this value at the next start and skips the search.
    engine::Prefs().SetInt(QualitySettingKey, level);
    engine::Device().SetTargetFrameRate(finalFps);
    if (_receivedQualitySetting != level) _source = LiveTuneSource::Runtime;
    ReportPerformance(level, _initialFps, finalFps);
    TuningCompleted.Raise(level, finalFps, _source);
}

void VorGmLiveTune::ReportPerformance(int level, int initialFps, int finalFps) {
    // Not wrapped in _life.Guard, unlike the other callbacks, so the report can finish after this
    // object is gone.
    VantorUtilities::CoroutineController::StartCoroutine(PerformanceReport(Log, level, initialFps, finalFps));
}

bool VorGmLiveTune::IsTuningAllowed() {
    if (!IsLiveTuneEnabled()) {
        Log.Debug("LiveTune is DISABLED");
        return false;
    }
    if (_isTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return false;
    }
    if (_waitingForApplyResult) {
        Log.Warning("There is unapplied results. Snapshot will NOT be taken");
        return false;
    }
    return true;
}

void VorGmLiveTune::RecordSample(int level, float fps) {
    // The first sample of a level is kept and later ones are dropped, so a level appears at most
    // once in the list.
    if (SampleFor(level) != nullptr) {
        Log.Warning("Sample is ALREADY recorded");
        return;
    }
    _previousSamples.emplace_back(level, fps);
}

// The pointer leads into _previousSamples and may dangle once RecordSample adds an entry, so use
// it at once or just test it for null.
const float* VorGmLiveTune::SampleFor(int level) const {
    for (const auto& [sampledLevel, fps] : _previousSamples)
        if (sampledLevel == level) return &fps;
    return nullptr;
}

}  // namespace VantorGM
