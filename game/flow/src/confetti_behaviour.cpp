/*
 * Plays timed batches of emitters each time the static launch event is raised. Enabled components
 * hear it through a subscription held from OnEnable to OnDisable, and each runs its own burst
 * routine on the shared runner. The routine raises the end event after its last wait.
 */
#include "game/flow/confetti_behaviour.hpp"

#include "engine/application.hpp"

namespace Hushvale {

engine::StaticEvent<> ConfettiBehaviour::LaunchBegin;
engine::StaticEvent<> ConfettiBehaviour::LaunchEnd;

namespace {
// Waits this short are skipped without giving up the frame.
constexpr float kNoWait = 0.01f;
engine::RoutineRunner& Runner() { return engine::Application::Current().Service<engine::RoutineRunner>(); }
}  // namespace

void ConfettiBehaviour::Launch() { LaunchBegin.Raise(); }

void ConfettiBehaviour::OnEnable() { _launchBegin = LaunchBegin.Subscribe(this, &ConfettiBehaviour::OnLaunchBegin); }

void ConfettiBehaviour::OnDisable() { _launchBegin.Reset(); }

bool ConfettiBehaviour::IsBursting() const { return Runner().IsRunning(_confettiRoutine); }

void ConfettiBehaviour::OnLaunchBegin() {
    // A launch during a running burst starts over from the first batch. The stopped routine never
    // gets to its LaunchEnd, so the interrupted burst is not reported.
    if (_confettiRoutine) Runner().Stop(_confettiRoutine);
    _confettiRoutine = Runner().Start(Burst(), this);
}

engine::Routine ConfettiBehaviour::Burst() {
    for (const auto& batch : _batches) {
        if (batch.Delay > kNoWait) co_yield engine::WaitForSeconds{batch.Delay};
        for (const auto& emitter : batch.Confettis) {
            if (auto* e = emitter.Get()) {
                // Stop and Clear come first so that an emitter still playing from an earlier burst
                // begins afresh.
                e->Stop();
                e->Clear();
                e->Play();
            }
        }
    }
    if (_delayAfterSequence > kNoWait) co_yield engine::WaitForSeconds{_delayAfterSequence};
    if (LaunchEnd.HasSubscribers()) LaunchEnd.Raise();
}

}  // namespace Hushvale
