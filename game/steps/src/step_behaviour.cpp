/*
 * Switches to the step's camera before announcing the start, and announces completion through a
 * delayed tween call.
 */
#include "game/steps/step_behaviour.hpp"

#include "engine/tween.hpp"
#include "game/stream/camera_controller.hpp"

namespace Hushvale {

void StepBehaviour::Activate() {
    CameraController::ChangeCamera(_camera.Get());
    Started.Raise(this);
}

void StepBehaviour::CompleteGame(bool success, float delay) {
    _isCompleted = true;
    // The step may be destroyed during the delay; the Ref then reads null and Completed is not
    // raised.
    engine::Ref<StepBehaviour> self(this);
    engine::Tweens().DelayedCall(
        delay,
        [self, success] {
            if (auto* step = self.Get()) step->Completed.Raise(step, success);
        },
        true);
}

}  // namespace Hushvale
