#pragma once
// How players move through the game: each level (and once the very first start) timed in the foreground,
// finished steps merged by name and result, sent in batches to "updatePlayerProgress", and kept in the
// preference store until the tracker has taken them. Also keeps the player's level for progress keys.
#include <memory>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "engine/routine.hpp"
#include "gm/player_progress.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorGmPlayerProgress {
public:
    static constexpr const char* PlayerProgressKey = "gmPlayerProgress";
    static constexpr const char* NonFinalizedPlayerProgressKey = "gmNonFinalizedPlayerProgress";
    static constexpr const char* RetryCoroutineKey = "gmRetrySendProgress";
    static constexpr const char* SendCoroutineKey = "gmSendProgress";
    static constexpr const char* GameStartKey = "gmProgressGameStart";
    static constexpr const char* ProgressLevel = "gmProgressLevel";
    static constexpr float RetryInterval = 10.0f;
    static constexpr const char* GameStartStepName = "GameStart";

    static VantorUtilities::VorLog Log;

    explicit VorGmPlayerProgress(bool persistentProgressEnabled);
    VorGmPlayerProgress(const VorGmPlayerProgress&) = delete;
    VorGmPlayerProgress& operator=(const VorGmPlayerProgress&) = delete;

    void StartProgress();
    void StartProgress(int level);
    void PauseProgress();
    void PauseProgress(int level);
    void ResumeProgress();
    void ResumeProgress(int level);
    // 0: the player failed the level; 1: succeeded; 2: failed, but the level counter still advances.
    void StopProgress(int status);
    void StopProgress(int level, int status);

    void PauseAll();
    void ResumeAll();

    // The stored level progress keys use, 1 at first.
    static int StoredLevel();
    // "L" and the level in at least three digits.
    static std::string LevelStepName(int level);

    const PlayerProgressDictionary& NonFinalized() const { return _nonFinalizedProgressDictionary; }
    const PlayerProgressDictionary& Finalized() const { return _finalizedPlayerProgressDictionary; }
    const std::vector<PlayerProgress>& Waiting() const { return _waitingToBeSentProgressList; }
    bool IsTrackProgressActive() const { return _isTrackProgressActive; }

private:
    // Run guarded by _life: it does not resume once the progress tracker is gone.
    engine::Routine SendProgressRoutine(std::string progressJson);
    void StartStep(const std::string& name);
    void StopStep(const std::string& name, int status);
    PlayerProgress* Find(const std::string& name);
    void HandFinished(PlayerProgress progress);
    void Merge(const PlayerProgress& progress);
    void Send();
    void StoreFinalized();
    void StoreNonFinalized();
    void Discard();

    PlayerProgressDictionary _nonFinalizedProgressDictionary;
    PlayerProgressDictionary _finalizedPlayerProgressDictionary;
    std::vector<PlayerProgress> _waitingToBeSentProgressList;
    bool _isTrackProgressActive = false;
    bool _isPersistent = false;
    PlayerProgressCollection _playerProgressCollection;

    engine::Subscription _pauseHandler;
    engine::Subscription _focusHandler;
    engine::Lifetime _life;  // last: it ends first
};

}  // namespace VantorGM
