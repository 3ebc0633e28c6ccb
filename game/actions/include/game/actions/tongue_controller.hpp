#pragma once
// The licking trigger: a tongue that travels to the item's lick point, wiggles around it along an
// eight-point pattern while the player drags, snaps back on the point when the drag stops, and a
// controller that switches it on and off and pops a success word every _lickLimit seconds of licking.
#include <functional>
#include <vector>

#include "engine/camera.hpp"
#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "game/actions/trigger_performer.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class TongueBehaviour : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> _splashParticle;
    // The drawn tongue below the moving point: shown only while the tongue is out at an item, and
    // turned to point from the viewer into the item whichever way the pattern swings the point.
    engine::Ref<engine::SceneObject> _model;

    void Initialize();
    void Dispose();
    void Get(engine::Vector3 position, std::function<void()> onComplete);
    void Release(std::function<void()> onComplete);
    void Lick();
    void Pause();
    void Resume() { Lick(); }
    // Back at rest at once: no motion, no splash, nothing drawn.
    void PutAway();
    void ShootSuccessWord();
    // The eight points around the tongue's current position: four around it, four across it.
    std::vector<engine::Vector3> CreatePath();

    engine::Vector3 InitialPosition() const { return _initialPosition; }
    // The tongue's meshes are drawn.
    bool ModelShown() const;
    // The lick pattern is running.
    bool Licking() const { return _licking; }
    // The screen rectangle around the tongue's meshes as `camera` sees them.
    engine::Rect ScreenBounds(const engine::Camera& camera) const;
    const std::vector<engine::Vector3>& Path() const { return _path; }

protected:
    void LateUpdate() override;

private:
    void MoveTo(engine::Vector3 position, float duration, std::function<void()> onComplete);
    void ShowModel(bool shown);

    engine::Vector3 _initialPosition;
    engine::Vector3 _itemInitialPosition;
    engine::Ref<engine::Camera> _mainCamera;
    std::vector<engine::Vector3> _path;
    bool _licking = false;
};

class TongueController : public VantorUtilities::SingletonBehaviour<TongueController>, public TriggerPerformer {
public:
    engine::Ref<TongueBehaviour> _tongue;
    float _lickLimit = 3.0f;

    TongueBehaviour* Tongue() const { return _tongue.Get(); }
    void Initialize();
    void Toggle(bool b) override;
    void Dispose();
    void Release() override;
    void Lick();
    void Pause() override;
    void Resume() override;
    void OnGameCompleted() override { _lickStarted = false; }

    // As the performer of the tongue kinds: the tongue goes to the kind's point; performing licks.
    void Get(BaseItemBehaviour& item, const TriggerKind& kind, std::function<void()> onArrived) override;
    void Perform(BaseItemBehaviour& /*item*/, const TriggerKind& /*kind*/) override { Lick(); }
    void Stop() override { Release(); }

    bool IsOn() const { return _on; }
    bool LickStarted() const { return _lickStarted; }
    // Success words popped so far (shown only while the in-game panel is up).
    int WordsShot() const { return _wordsShot; }

protected:
    void OnAwake() override { Initialize(); }
    void Update() override;
    void OnDestroy() override { Dispose(); }

private:
    float _lickTime = 0.0f;
    bool _lickStarted = false;
    bool _on = false;
    int _wordsShot = 0;
};

}  // namespace Hushvale
