#pragma once
// Live tuning: picks the graphics quality level (1 to 10) with which the device reaches its frame-rate
// target. The level comes from an earlier completed tuning stored on the device, else from the
// registration answer, else from a quick measurement at start; TakeSnapshot and ApplyResult refine it
// for callers that want more. The final level and the measured rates go to the tracker ("performance").
//
// Made by VorGm's constructor once registration is under way; the controller turns each applied level
// into a render resolution. Frame thread only.
#include <memory>
#include <utility>
#include <vector>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "gm/vor_gm_fps_sampler.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

enum class LiveTuneSource { None = 0, Remote = 1, Runtime = 2 };

class VorGmLiveTune {
public:
    static constexpr int SampleRate = 10;
    static constexpr const char* QualitySettingKey = "qualitySetting";
    static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";

    // Waits for registration, then loads the level.
    VorGmLiveTune();
    virtual ~VorGmLiveTune();
    VorGmLiveTune(const VorGmLiveTune&) = delete;
    VorGmLiveTune& operator=(const VorGmLiveTune&) = delete;

    engine::Event<int> QualitySettingsApplied;                // (level)
    engine::Event<int, int, LiveTuneSource> TuningCompleted;  // (level, finalFps, source)

    bool IsTuningCompleted() const { return _isTuningCompleted; }
    // Both the device's switch and the server's "liveTuneEnabled".
    bool IsLiveTuneEnabled();
    // The device's switch, stored.
    void SetIsLiveTuneEnabled(bool value);

    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }
    // The level in force, where it came from, and the rates that decided it.
    int CurrentQualitySetting() const { return _currentQualitySetting; }
    LiveTuneSource Source() const { return _source; }
    int TargetFps() const { return _targetFps; }
    int InitialFps() const { return _initialFps; }

    // Two seconds of measuring; lowers the level when the rate is well below the target.
    void QuickTune();
    // `duration` seconds of measuring at the current level; ApplyResult then acts on it.
    void TakeSnapshot(int duration);
    // Moves the level by the last snapshot, or makes it final.
    void ApplyResult();
    // A snapshot finished and ApplyResult has not acted on it yet.
    bool IsWaitingForApplyResult() const { return _waitingForApplyResult; }
    void ReportPerformance(int level, int initialFps, int finalFps);

    // Clamps to 1..10 and applies; a level sampled before ends the search at the best sampled one.
    virtual void SetQualitySetting(int level);

    VantorUtilities::VorLog Log{"VorGmLiveTune", VantorUtilities::DebugLevels::Debug};

private:
    void Start();
    void LoadConfiguration();
    void ApplyConfig(int level);
    void ApplyQualitySetting(int level);
    void SetFinalQualitySetting(int level);
    bool IsTuningAllowed();
    void RecordSample(int level, float fps);
    const float* SampleFor(int level) const;

    bool _isTuningCompleted = false;
    int _isLiveTuneEnabled = -1;
    bool _isLiveTuneEnabledFromGameSettings = false;
    LiveTuneSource _source = LiveTuneSource::None;
    int _receivedQualitySetting = 0;
    int _targetFps = 60;
    std::vector<std::pair<int, float>> _previousSamples;  // level → average fps, in the order measured
    VorGmFpsSampler _fpsSampler;
    int _initialWidth = 0;
    int _initialHeight = 0;
    int _initialFps = -1;
    float _fpsOnPreviousSnapshot = -1.0f;
    float _fpsOnlastSnapshot = -1.0f;
    bool _waitingForApplyResult = false;
    bool _isConfigApplied = false;
    int _previousQualitySetting = 10;
    int _currentQualitySetting = 10;
    const int _minInitialFpsLimit = 20;
    // Callbacks that outlive this object (registration, the sampler, a fixed step) are guarded by it.
    engine::Lifetime _life;
};

}  // namespace VantorGM
