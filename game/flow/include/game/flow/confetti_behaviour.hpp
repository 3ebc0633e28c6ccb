#pragma once
// Confetti bursts: batches of emitters played in order, each after its own delay.
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "engine/routine.hpp"

namespace Hushvale {

struct ConfettiBatch {
    std::vector<engine::Ref<engine::ParticleSystem>> Confettis;
    float Delay = 0.0f;
};

class ConfettiBehaviour : public engine::Component {
public:
    static engine::StaticEvent<> LaunchBegin;
    static engine::StaticEvent<> LaunchEnd;

    std::vector<ConfettiBatch> _batches;
    float _delayAfterSequence = 0.0f;

    // Every enabled confetti component plays its burst.
    static void Launch();
    static bool SceneHasConfetti() { return LaunchBegin.HasSubscribers(); }

    bool IsBursting() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnLaunchBegin();
    engine::Routine Burst();

    engine::RoutineHandle _confettiRoutine;
    engine::Subscription _launchBegin;
};

}  // namespace Hushvale
