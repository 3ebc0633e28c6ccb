/*
 * Times the steps a player goes through, sums up finished ones and posts them to the tracker,
 * keeping unsent data in the preferences. StartStep opens a step in the non-finalized map;
 * StopStep takes it out and passes it to HandFinished, which merges it into the finalized map and
 * calls Send. SendCoroutineKey marks a batch in flight: steps finished meanwhile wait in a list
 * and join the map once the answer is in. A batch without a usable answer stays in the map and is
 * sent again after RetryInterval.
 */
#include "gm/vor_gm_player_progress.hpp"

#include <fmt/format.h>

#include <optional>

#include "engine/http.hpp"
#include "engine/preferences.hpp"
#include "gm/tracker_requests.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "runtime/coroutine_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

using VantorUtilities::CoroutineController;
using VantorUtilities::DebugLevels;

namespace {

// An empty result means the stored text could not be read; callers then keep the map they have.
std::optional<PlayerProgressDictionary> LoadMap(const char* key) {
    auto map = engine::FromJsonText<PlayerProgressDictionary>(engine::Prefs().GetString(key, ""));
    if (!map) VorGmPlayerProgress::Log.Error(std::string("Stored progress can NOT be read: ") + key);
    return map;
}

// The code the tracker answered with, read the way the response check reads it: -1 when absent.
int ReturnCode(const Parameters& answer) {
    const auto* raw = VantorUtilities::FindIn(answer, "ServerReturnCode");
    if (raw == nullptr) return -1;
    // A code that is present but not a number gives 0, so it still counts as an answer and does
    // not cause a retry.
    return ParseInt(TextForm(*raw)).value_or(0);
}

}  // namespace

// Moves the running time into stepDuration and resets the stopwatch, so a second call does not
// count the same seconds again. The sum is done in long long and capped at 2,000,000,000, which
// still fits an int.
void PlayerProgress::SaveDuration() {
    _stopwatch.Stop();
    const long long total = static_cast<long long>(stepDuration) + _stopwatch.ElapsedWholeSeconds();
    stepDuration = static_cast<int>(std::min<long long>(total, 2'000'000'000));
    _stopwatch.Reset();
}

VantorUtilities::VorLog VorGmPlayerProgress::Log("VorGm", DebugLevels::Debug);

VorGmPlayerProgress::VorGmPlayerProgress(bool persistentProgressEnabled) : _isPersistent(persistentProgressEnabled) {
    // Registered ahead of the Send further down, because SendProgressRoutine discards all progress
    // when this flag is false.
    VorGm::DoAfterInitialized(_life.Guard([this] { _isTrackProgressActive = VorGm::GameSettings().TrackProgress(); }));
    _pauseHandler = VorGmControllerBase::PauseStateChanged.Subscribe([this](bool paused) {
        if (paused) {
            PauseAll();
        } else {
            ResumeAll();
        }
    });
    // Focus and pause lead to the same pair of calls, so PauseAll may run twice in a row.
    _focusHandler = VorGmControllerBase::FocusStateChanged.Subscribe([this](bool focused) {
        if (focused) {
            ResumeAll();
        } else {
            PauseAll();
        }
    });
    engine::PreferenceStore& prefs = engine::Prefs();
    // The game-start step runs until the first StartProgress sets GameStartKey to 1; after that it
    // is not opened again.
    if (prefs.GetInt(GameStartKey, 0) != 1) StartStep(GameStartStepName);
    if (prefs.HasKey(PlayerProgressKey)) {
        if (auto stored = LoadMap(PlayerProgressKey)) {
            _finalizedPlayerProgressDictionary = std::move(*stored);
            // Sends what an earlier run stored but did not get accepted.
            Send();
        }
    }
    if (_isPersistent && prefs.HasKey(NonFinalizedPlayerProgressKey)) {
        // Replaces the map as a whole, including a game-start step opened just above; there is no
        // merging with stored steps.
        if (auto stored = LoadMap(NonFinalizedPlayerProgressKey)) _nonFinalizedProgressDictionary = std::move(*stored);
    }
}

int VorGmPlayerProgress::StoredLevel() { return engine::Prefs().GetInt(ProgressLevel, 1); }

// Pads to at least three digits: 7 gives L007 and 1000 gives L1000. StopStep looks for the letter
// L to tell level steps apart.
std::string VorGmPlayerProgress::LevelStepName(int level) { return fmt::format("L{:03d}", level); }

// Uses the stored level, which StopStep raises on status 1 or 2, so after such a stop the next
// call without a level starts the following one.
void VorGmPlayerProgress::StartProgress() { StartProgress(StoredLevel()); }

void VorGmPlayerProgress::StartProgress(int level) {
    if (level <= 0) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    if (engine::Prefs().GetInt(GameStartKey, 0) != 1) {
        // The key is written before the step is stopped, so the game-start step ends once and is
        // not begun again at the next launch.
        engine::Prefs().SetInt(GameStartKey, 1);
        StopStep(GameStartStepName, 1);
    }
    StartStep(LevelStepName(level));
}

void VorGmPlayerProgress::StopProgress(int status) { StopProgress(StoredLevel(), status); }

// Invalid arguments are logged and leave the open step running. Status 2 is recorded like a
// failure but still advances the stored level.
void VorGmPlayerProgress::StopProgress(int level, int status) {
    if (status < 0 || status > 2) {
        Log.Error(
            "Stop progress could not be initiated. Please send one of the following options as status parameter:\n"
            "- 0: Player failed the level.\n- 1: Player succeeded the level.\n- 2: Player failed the level, but "
            "still increase the player's level in GM.");
        return;
    }
    if (level < 1) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    StopStep(LevelStepName(level), status);
}

void VorGmPlayerProgress::PauseProgress() { PauseProgress(StoredLevel()); }
void VorGmPlayerProgress::ResumeProgress() { ResumeProgress(StoredLevel()); }

void VorGmPlayerProgress::PauseProgress(int level) {
    if (PlayerProgress* progress = Find(LevelStepName(level))) progress->Pause();
}

void VorGmPlayerProgress::ResumeProgress(int level) {
    if (PlayerProgress* progress = Find(LevelStepName(level))) progress->Resume();
}

void VorGmPlayerProgress::PauseAll() {
    if (_isPersistent) {
        // Durations are folded in before storing, or the saved copy would miss the time since the
        // last save. A step with 40 seconds saved and 12 on its stopwatch is stored with 52.
        for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.SaveDuration();
        StoreNonFinalized();
    }
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.Pause();
}

void VorGmPlayerProgress::ResumeAll() {
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.Resume();
}

// The pointer leads into the map and must not be used after the entry is removed. A missing name
// is logged here, and callers need only skip the work.
PlayerProgress* VorGmPlayerProgress::Find(const std::string& name) {
    PlayerProgress* progress = _nonFinalizedProgressDictionary.m_dict.Find(name);
    if (progress == nullptr) Log.Error("Player progress with key " + name + " does NOT exist!");
    return progress;
}

void VorGmPlayerProgress::StartStep(const std::string& name) {
    PlayerProgress progress(name);
    Log.Debug("Progress Started: " + name);
    // A name can be open once. The existing entry is kept in both modes; only without persistence
    // is the second start an error.
    if (PlayerProgress* existing = _nonFinalizedProgressDictionary.m_dict.Find(name)) {
        if (_isPersistent) {
            // The stored step keeps its time across restarts; the new one is dropped.
            existing->Resume();
        } else {
            Log.Error("Same progress with key: " + name + "is ALREADY being tracked!");
        }
        return;
    }
    _nonFinalizedProgressDictionary.Add(name, std::move(progress));
}

void VorGmPlayerProgress::StopStep(const std::string& name, int status) {
    PlayerProgress* found = Find(name);
    if (found == nullptr) {
        Log.Error("Player progress with key " + name + " does NOT exist!");
        return;
    }
    Log.Debug(fmt::format("Progress Stopped.Name:{0} Status:{1}", name, status));
    // Copied because Remove destroys the entry that found points to.
    PlayerProgress progress = *found;
    progress.Finalize(status == 1 ? 1 : 0);
    _nonFinalizedProgressDictionary.Remove(name);
    // A stored unfinished copy would bring the step back after a restart and count it twice.
    if (_isPersistent && engine::Prefs().HasKey(NonFinalizedPlayerProgressKey)) StoreNonFinalized();
    HandFinished(std::move(progress));
    // Runs for 1 and 2, though 2 was finalized as 0 above. The stored level goes up by one
    // whatever level was stopped.
    if ((status == 1 || status == 2) && name.find('L') != std::string::npos) {
        engine::Prefs().SetInt(ProgressLevel, StoredLevel() + 1);
    }
}

void VorGmPlayerProgress::HandFinished(PlayerProgress progress) {
    // The finalized map must not grow while its batch is in flight: an accepted answer clears the
    // whole map, and a step merged meanwhile would be lost unsent.
    if (CoroutineController::IsCoroutineRunning(SendCoroutineKey)) {
        _waitingToBeSentProgressList.push_back(std::move(progress));
        StoreFinalized();
        return;
    }
    Merge(progress);
    Send();
}

// Steps with the same key become one record. Two entries with a count of 1 and durations of 30 and
// 45 end up as a count of 2 and a duration of 75.
void VorGmPlayerProgress::Merge(const PlayerProgress& progress) {
    const std::string key = progress.Key();
    if (PlayerProgress* stored = _finalizedPlayerProgressDictionary.m_dict.Find(key)) {
        stored->stepCount += progress.stepCount;
        stored->stepDuration += progress.stepDuration;
    } else {
        _finalizedPlayerProgressDictionary.Add(key, progress);
    }
}

void VorGmPlayerProgress::Send() {
    _playerProgressCollection.ProgressList = _finalizedPlayerProgressDictionary.Values();
    if (_playerProgressCollection.ProgressList.empty()) {
        Log.Error("PlayerProgressCollection is EMPTY");
        return;
    }
    // Stored before it leaves, so a batch in flight when the process dies goes out again at the next start.
    StoreFinalized();
    // The routine gets the batch as text, so later changes to the maps do not alter what is being
    // sent.
    CoroutineController::StartCoroutine(_life.Guard(SendProgressRoutine(engine::ToJsonText(_playerProgressCollection))),
                                        SendCoroutineKey, false);
}

engine::Routine VorGmPlayerProgress::SendProgressRoutine(std::string progressJson) {
    if (!VorGm::IsInitialized()) {
        Log.Error("VorGm is NOT Initialized yet!");
        // The batch stays in the map and goes out after initialization, unless another send is
        // already running by then.
        VorGm::DoAfterInitialized(_life.Guard([this] {
            if (!CoroutineController::IsCoroutineRunning(SendCoroutineKey)) Send();
        }));
        StoreFinalized();
        co_return;
    }
    if (!_isTrackProgressActive) {
        Log.Error("Player Progress is disabled in GM. Please enable it.");
        Discard();
        co_return;
    }
    // {"ProgressList":[...]} without its wrapper is the array the tracker takes.
    const std::string wrapper = "\"ProgressList\":";
    // For two records, {"ProgressList":[a,b]} first becomes {[a,b]}; dropping the first and last
    // character then leaves [a,b]. Text shorter than two characters gives an empty array.
    if (const auto at = progressJson.find(wrapper); at != std::string::npos) progressJson.erase(at, wrapper.size());
    const std::string array = progressJson.size() >= 2 ? progressJson.substr(1, progressJson.size() - 2) : "[]";
    std::vector<ProgressRecord> records;
    if (auto parsed = engine::FromJsonText<std::vector<ProgressRecord>>(array)) records = std::move(*parsed);
    auto operation = engine::Http().Post(TrackerRequests::UpdatePlayerProgress(records));
    Log.Debug("Sending UpdatePlayerProgress request");
    // Other calls can run while this waits, so StopStep may add to the waiting list before the
    // code below continues.
    co_yield operation;

    const engine::HttpResponse& response = operation->Response();
    std::optional<Parameters> answer;
    VorGmHelper::GetServerResult(response.body, answer);
    const std::string rejected = fmt::format("UpdatePlayerProgress REJECTED! responseCode: {0} errorCode: {1}",
                                             response.status, LoggableText(response.body));
    bool retryPending = false;
    // What decides is whether the tracker gave a return code, not the HTTP status. Without one the
    // batch is kept for a retry; with one it counts as taken, even if the status is not 200 and
    // gets logged.
    if (!answer || ReturnCode(*answer) == -1) {
        Log.Error(rejected);
        StoreFinalized();
        CoroutineController::DoAfterGivenTime(RetryInterval, _life.Guard([this] { Send(); }),
                                              std::string(RetryCoroutineKey), true);
        retryPending = true;
    } else {
        if (response.status != 200) Log.Error(rejected);
        // Has to happen before the waiting steps are merged below, or they would be cleared along
        // with the batch.
        _finalizedPlayerProgressDictionary.Clear();
        engine::Prefs().DeleteKey(PlayerProgressKey);
        if (_isPersistent) engine::Prefs().DeleteKey(NonFinalizedPlayerProgressKey);
    }
    // Done in both cases: after a failure the waiting steps join the kept batch and leave with the
    // retry.
    for (const PlayerProgress& waiting : _waitingToBeSentProgressList) {
        Log.Debug("Adding Waiting Progress: " + waiting.Key() + " to Finalized Dictionary");
        Merge(waiting);
    }
    _waitingToBeSentProgressList.clear();
    // This routine still runs under SendCoroutineKey, so the next Send is deferred instead of
    // being started from inside it. With a retry pending, that retry sends everything.
    if (!retryPending && _finalizedPlayerProgressDictionary.Count() > 0) {
        StoreFinalized();
        CoroutineController::DoAfterFixedUpdate(_life.Guard([this] { Send(); }));
    }
}

void VorGmPlayerProgress::StoreFinalized() {
    // What the tracker has not taken yet: the batch and the steps waiting behind it.
    PlayerProgressDictionary pending = _finalizedPlayerProgressDictionary;
    // Sums like Merge, but into a copy, so the map in memory still holds just the batch in flight.
    for (const PlayerProgress& waiting : _waitingToBeSentProgressList) {
        const std::string key = waiting.Key();
        if (PlayerProgress* stored = pending.m_dict.Find(key)) {
            stored->stepCount += waiting.stepCount;
            stored->stepDuration += waiting.stepDuration;
        } else {
            pending.Add(key, waiting);
        }
    }
    // Removing the key keeps the next start from loading and sending an empty map.
    if (pending.Count() == 0) {
        engine::Prefs().DeleteKey(PlayerProgressKey);
        return;
    }
    engine::Prefs().SetString(PlayerProgressKey, engine::ToJsonText(pending));
}

void VorGmPlayerProgress::StoreNonFinalized() {
    engine::Prefs().SetString(NonFinalizedPlayerProgressKey, engine::ToJsonText(_nonFinalizedProgressDictionary));
}

// Drops open steps too, so stopping a level that was started before this finds nothing and logs an
// error.
void VorGmPlayerProgress::Discard() {
    _waitingToBeSentProgressList.clear();
    _nonFinalizedProgressDictionary.Clear();
    _finalizedPlayerProgressDictionary.Clear();
    engine::Prefs().DeleteKey(PlayerProgressKey);
    if (_isPersistent) engine::Prefs().DeleteKey(NonFinalizedPlayerProgressKey);
}

}  // namespace VantorGM
