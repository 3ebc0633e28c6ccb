#pragma once
// One step of player progress (a level, or the very first start of the game) as it is timed, stored and
// sent: the four public fields are the tracker's progress record.
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "gm/stopwatch.hpp"
#include "runtime/serializable_dictionary.hpp"

namespace VantorGM {

class PlayerProgress {
public:
    PlayerProgress() = default;
    // Starts timing at once.
    explicit PlayerProgress(std::string name) : stepName(std::move(name)) { _stopwatch.Start(); }

    std::string stepName;
    int stepCount = 0;
    int stepDuration = 0;  // foreground seconds
    int status = 0;        // 1 success, 0 failure

    // The finalized map's key: the step name followed by the status ("L0011").
    std::string Key() const { return stepName + std::to_string(status); }
    void Pause() { _stopwatch.Stop(); }
    void Resume() { _stopwatch.Start(); }
    bool IsTiming() const { return _stopwatch.IsRunning(); }
    // Banks the measured time, rounded to whole seconds (halves to even), and starts the count afresh.
    void SaveDuration();
    void Finalize(int targetStatus) {
        stepCount = 1;
        status = targetStatus;
        SaveDuration();
    }

    friend bool operator==(const PlayerProgress& a, const PlayerProgress& b) {
        return a.stepName == b.stepName && a.stepCount == b.stepCount && a.stepDuration == b.stepDuration &&
               a.status == b.status;
    }

private:
    Stopwatch _stopwatch;
};

HV_JSON_RECORD(PlayerProgress, stepName, stepCount, stepDuration, status)

// Stored as {"m_keys":[...],"m_values":[progress records]}.
struct PlayerProgressDictionary : VantorUtilities::SerializableDictionary<std::string, PlayerProgress> {};

struct PlayerProgressCollection {
    std::vector<PlayerProgress> ProgressList;
};

HV_JSON_RECORD(PlayerProgressCollection, ProgressList)

}  // namespace VantorGM
