/*
 * Announces a level's start, sets its skybox, and on completion settles the outcome at once but
 * raises Completed only after the given delay.
 */
#include "game/flow/level_behaviour.hpp"

#include "engine/render_world.hpp"
#include "game/flow/confetti_behaviour.hpp"
#include "game/flow/level_outcome.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

engine::StaticEvent<> LevelBehaviour::Started;
engine::StaticEvent<bool> LevelBehaviour::Completed;

void LevelBehaviour::Initialize(Action onInitialized) {
    if (Started.HasSubscribers()) Started.Raise();
    engine::RenderWorld::SetSkybox(_skybox);
    if (onInitialized) onInitialized();
}

void LevelBehaviour::Dispose() {}

void LevelBehaviour::Complete(bool isSuccess, float delayTime) {
    // The first result stands; without this, a second call would pay out again.
    if (_completed) return;
    _completed = true;
    // Booked before the delay, so listeners of Completed already find the new balance and the
    // stored outcome.
    LevelOutcomes::Decide(isSuccess, isSuccess ? FollowerGain() : 0);
    if (isSuccess) ConfettiBehaviour::Launch();
    VantorUtilities::CoroutineController::DoAfterGivenTime(
        delayTime,
        [isSuccess] {
            if (Completed.HasSubscribers()) Completed.Raise(isSuccess);
        },
        std::nullopt, false, true);
}

}  // namespace Hushvale
