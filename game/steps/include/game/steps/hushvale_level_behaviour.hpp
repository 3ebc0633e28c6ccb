#pragma once
// The level component of every level of this game: starts the steps and the stands, and completes
// the level two seconds of real time after the steps are done, with confetti and new followers.
#include <vector>

#include "game/actions/stand_behaviour.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/steps/step_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

class HushvaleLevelBehaviour : public LevelBehaviour {
public:
    static constexpr float CompleteDelay = 2.0f;

    int _followerCountIncrementMin = 40;
    int _followerCountIncrementMax = 120;
    engine::Ref<StreamerBehaviour> _streamer;

    int ProgressCount() const { return _stepController ? _stepController->ProgressCount() : 0; }
    StepController* Steps() const { return _stepController.Get(); }
    const std::vector<StandBehaviour*>& Stands() const { return _stands; }

    void Initialize(Action onInitialized) override;
    void Dispose() override;

protected:
    void Complete(bool isSuccess, float delayTime) override;
    // The developer keys: M adds coins, N finishes the level.
    void Update() override;

private:
    void OnStepCompleted(bool success);
    void IncreaseFollowers();

    engine::Ref<StepController> _stepController;
    std::vector<StandBehaviour*> _stands;
    engine::Subscription _stepCompleted;
};

}  // namespace Hushvale
