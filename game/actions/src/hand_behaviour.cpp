/*
 * Moves one hand and plays its animations: to an anchor, back and forth along a path, and home to
 * its rest. Position and rotation are driven by tweens on the owner, and each new movement first
 * kills the earlier ones, so the latest order wins. Walking a path is a routine that starts one
 * tween per point and waits for it. Initialize has to run first, with the hand at rest, because
 * Release returns to the position stored there.
 */
#include "game/actions/hand_behaviour.hpp"

#include <stdexcept>

#include "engine/application.hpp"
#include "engine/random.hpp"
#include "game/actions/hands_controller.hpp"

namespace Hushvale {

// These are the state names in HandAnimatorController and must change together with them. A value
// outside the enum falls back to Idle.
const char* HandAnimationName(HandAnimationType type) {
    switch (type) {
        case HandAnimationType::Idle: return "Idle";
        case HandAnimationType::Tap: return "Tap";
        case HandAnimationType::SingleTap: return "SingleTap";
        case HandAnimationType::Scratch: return "Scratch";
    }
    return "Idle";
}

void HandBehaviour::Initialize() {
    _mainCamera = engine::Camera::Main();
    _pathSequence = engine::Tweens().CreateSequence();
    _animator = GetComponent<engine::Animator>();
    _initialPosition = GetTransform().Position();
}

// Covers movement and rotation alike. The tweens end without completing, so a callback waiting for
// an interrupted move is never called.
void HandBehaviour::KillTransformTweens() { engine::Tweens().KillTweensOf(&Owner(), false); }

void HandBehaviour::Dispose() {
    _pathSequence.Kill(false);
    KillTransformTweens();
    if (_movePathRoutine) {
        engine::Application::Current().Service<engine::RoutineRunner>().Stop(_movePathRoutine);
        _movePathRoutine = {};
    }
}

void HandBehaviour::ChangeAnimation(HandAnimationType animationType, float transitionDuration) {
    _currentAnimation = animationType;
    // Idle is not remembered, so Pause can switch to it and Resume still finds what was playing.
    if (animationType != HandAnimationType::Idle) _lastAnimation = animationType;
    if (auto* animator = _animator.Get())
        animator->CrossFade(_baseLayer + HandAnimationName(animationType), transitionDuration, 0);
}

void HandBehaviour::MoveTo(engine::Vector3 position, float duration, std::function<void()> onComplete) {
    KillTransformTweens();
    engine::Tweens().Move(&Owner(), position, duration).OnComplete([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
    });
}

// Turns for 0.3 seconds, then travels for 0.5. onComplete runs only after the full trip: a null
// point, an anchor gone after the turn or a newer movement means it is not called.
void HandBehaviour::Get(engine::SceneObject* point, std::function<void()> onComplete) {
    KillTransformTweens();
    if (point == nullptr) return;
    engine::Ref<engine::SceneObject> target = point;
    engine::Tweens()
        .RotateQuaternion(&Owner(), point->GetTransform().Rotation(), 0.3f)
        .OnComplete([this, target, onComplete = std::move(onComplete)]() mutable {
            // The anchor may have gone with its item while the hand turned.
            if (auto* p = target.Get()) MoveTo(p->GetTransform().Position(), 0.5f, std::move(onComplete));
        });
}

// Stops the walk but not the tween of the current step; Release kills that one through MoveTo.
void HandBehaviour::StopPath() {
    _movingOnPath = false;
    if (_movePathRoutine) {
        engine::Application::Current().Service<engine::RoutineRunner>().Stop(_movePathRoutine);
        _movePathRoutine = {};
    }
}

void HandBehaviour::Release(std::function<void()> onComplete) {
    if (_movingOnPath) StopPath();
    MoveTo(_initialPosition, 0.5f, std::move(onComplete));
}

void HandBehaviour::MovePath(std::vector<engine::Ref<engine::SceneObject>> pathPoints, float duration,
                             bool followRotation) {
    // Set before the start, because the routine leaves at once when it finds the flag down.
    _movingOnPath = true;
    auto& runner = engine::Application::Current().Service<engine::RoutineRunner>();
    if (_movePathRoutine) runner.Stop(_movePathRoutine);
    _movePathRoutine = runner.Start(MovePathRoutine(std::move(pathPoints), duration, followRotation), this);
}

engine::Routine HandBehaviour::MovePathRoutine(std::vector<engine::Ref<engine::SceneObject>> pathPoints, float duration,
                                               bool followRotation) {
    if (pathPoints.empty()) co_return;
    // Four points in 2 seconds give 0.5 per step. The first pass goes A, B, C, D in 2 seconds;
    // later ones go C, B, A and B, C, D in 1.5, as they skip the point the hand is on.
    const float stepDuration = duration / static_cast<float>(pathPoints.size());
    const std::vector<engine::Ref<engine::SceneObject>> forward = pathPoints;
    const std::vector<engine::Ref<engine::SceneObject>> reversed(pathPoints.rbegin(), pathPoints.rend());
    for (int pass = 0;; ++pass) {
        if (!_movingOnPath) {
            _pathSequence.Kill(false);
            KillTransformTweens();
            co_return;
        }
        const auto& list = pass % 2 == 0 ? forward : reversed;
        // After the first pass the hand already stands on the list's first point.
        for (std::size_t i = pass == 0 ? 0 : 1; i < list.size(); ++i) {
            _pathSequence.Kill(false);
            KillTransformTweens();
            auto* point = list[i].Get();
            if (point == nullptr) continue;
            auto move = engine::Tweens()
                            .Move(&Owner(), point->GetTransform().Position(), stepDuration)
                            .SetEase(engine::Ease::Linear);
            if (followRotation)
                engine::Tweens().RotateQuaternion(&Owner(), point->GetTransform().Rotation(), stepDuration);
            // Waits for the tween and not for a fixed time, so a step held up by Pause is still
            // finished before the next begins.
            co_yield engine::WaitUntil{[move] { return !move.IsActive(); }};
        }
        // A walk over fewer than two points has nothing to alternate over.
        if (list.size() < 2) co_yield engine::NextFrame{};
    }
}

void HandBehaviour::Pause() {
    ChangeAnimation(HandAnimationType::Idle, 10.0f);
    engine::Tweens().PauseTweensOf(&Owner());
}

void HandBehaviour::Resume() {
    ChangeAnimation(_lastAnimation, 10.0f);
    engine::Tweens().PlayTweensOf(&Owner());
}

void HandBehaviour::ShootSuccessWord(HandType handType) {
    if (!SuccessWords::InGamePanelActive()) return;
    SuccessWords::HandWordShot.Raise(GetSuccessWordPosition(handType));
}

engine::Vector2 HandBehaviour::GetSuccessWordPosition(HandType handType) const {
    const float r = engine::Random::Range(0.1f, 0.15f);
    const auto p = GetTransform().Position();
    // One random offset serves both axes, so the word appears diagonally above the hand. With r =
    // 0.1, a left hand at (0.2, 1) gives (0.3, 1.1) and a right one (0.1, 1.1).
    const engine::Vector3 world{handType == HandType::Left ? p.x + r : p.x - r, p.y + r, p.z};
    // The camera kept from Initialize may be gone by now, so the current main one steps in. With
    // no camera at all, world x and y are returned unprojected.
    const auto* camera = _mainCamera.Get() != nullptr ? _mainCamera.Get() : engine::Camera::Main();
    if (camera == nullptr) return {world.x, world.y};
    const auto screen = camera->WorldToScreenPoint(world);
    return {screen.x, screen.y};
}

engine::StaticEvent<HandBehaviour*, int> HandBehaviour::FingerLanded;

void HandBehaviour::PlayFingerParticle(int index) {
    // An index beyond the list means clip and model disagree on the fingers, so it throws. A
    // particle system that is gone is tolerated, and FingerLanded is raised all the same.
    if (index < 0 || index >= static_cast<int>(_fingerParticles.size()))
        throw std::out_of_range("finger particle index " + std::to_string(index));
    if (auto* particles = _fingerParticles[static_cast<std::size_t>(index)].Get()) particles->Play();
    FingerLanded.Raise(this, index);
}

bool HandBehaviour::OnAnimationEvent(const engine::AnimationEvent& event) {
    // False tells the caller that the event was not handled here.
    if (event.functionName != "PlayFingerParticle") return false;
    PlayFingerParticle(event.intParameter);
    return true;
}

}  // namespace Hushvale
