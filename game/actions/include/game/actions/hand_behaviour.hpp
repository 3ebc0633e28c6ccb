#pragma once
// One of the two hands that tap and scratch an item: travels to an anchor, walks a path back and
// forth, pauses and resumes with the drag, returns to rest, bursts finger particles.
#include <functional>
#include <string>
#include <vector>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "engine/routine.hpp"
#include "engine/tween.hpp"

namespace Hushvale {

enum class HandType { Right = 0, Left = 1 };

// Where an arm meets a hand, in the hand's frame (fingers along +z): the back of its wrist.
inline constexpr engine::Vector3 kHandWrist{0.0f, 0.002f, -0.08f};

enum class HandAnimationType { Idle = 0, Tap = 1, SingleTap = 2, Scratch = 3 };

// The animation state name of a type ("Tap" for Tap).
const char* HandAnimationName(HandAnimationType type);

class HandBehaviour : public engine::Component, public engine::AnimationEventReceiver {
public:
    std::vector<engine::Ref<engine::ParticleSystem>> _fingerParticles;

    void Initialize();
    void Dispose();
    void ChangeAnimation(HandAnimationType animationType, float transitionDuration);
    void MoveTo(engine::Vector3 position, float duration, std::function<void()> onComplete);
    void Get(engine::SceneObject* point, std::function<void()> onComplete);
    void Release(std::function<void()> onComplete);
    void MovePath(std::vector<engine::Ref<engine::SceneObject>> pathPoints, float duration, bool followRotation);
    void StopPath();
    void Pause();
    void Resume();
    void ShootSuccessWord(HandType handType);
    engine::Vector2 GetSuccessWordPosition(HandType handType) const;
    // Called by the tap and scratch animations at their key frames; an index outside the list throws.
    void PlayFingerParticle(int index);
    // A fingertip landed on a key frame of the tap or scratch clip (the hand, the finger).
    static engine::StaticEvent<HandBehaviour*, int> FingerLanded;
    // The tap and scratch clips call PlayFingerParticle at their key frames.
    bool OnAnimationEvent(const engine::AnimationEvent& event) override;

    bool MovingOnPath() const { return _movingOnPath; }
    HandAnimationType CurrentAnimation() const { return _currentAnimation; }
    HandAnimationType LastAnimation() const { return _lastAnimation; }
    engine::Vector3 InitialPosition() const { return _initialPosition; }

private:
    engine::Routine MovePathRoutine(std::vector<engine::Ref<engine::SceneObject>> pathPoints, float duration,
                                    bool followRotation);
    void KillTransformTweens();

    engine::Ref<engine::Animator> _animator;
    std::string _baseLayer = "Base Layer.";
    engine::RoutineHandle _movePathRoutine;
    engine::Sequence _pathSequence;
    engine::Vector3 _initialPosition;
    HandAnimationType _currentAnimation = HandAnimationType::Idle;
    HandAnimationType _lastAnimation = HandAnimationType::Idle;
    engine::Ref<engine::Camera> _mainCamera;
    bool _movingOnPath = false;
};

}  // namespace Hushvale
