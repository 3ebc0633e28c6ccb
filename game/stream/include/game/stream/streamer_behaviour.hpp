#pragma once
// The streamer of the performing step: picks the item the player taps (a ray cast on the
// "Selectables" layer), sends the hands or the tongue to it for the chosen trigger, holds the pose,
// fills the level's progress while the player drags and, at full progress, photographs the stream
// and announces success.
#include "engine/camera.hpp"
#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/render_target.hpp"
#include "engine/ui_texture.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/actions/trigger_data.hpp"
#include "game/stream/poly_ik.hpp"

namespace Hushvale {

enum class StreamerAnimationType { Idle = 0, Yell = 1 };

// The animation state's name ("Idle" for Idle).
const char* StreamerAnimationName(StreamerAnimationType type);

class StreamerBehaviour : public engine::Component {
public:
    // The photo of the stream, one fixed step after full progress.
    static engine::StaticEvent<engine::TextureId> Succeeded;
    // An item picked with a tap, and a performance paused when the drag stops (the trigger buttons
    // below follow these under PerformedItem's names).
    static constexpr engine::StaticEvent<BaseItemBehaviour*>& ItemSelected = PerformedItem::Picked;
    static constexpr engine::StaticEvent<BaseItemBehaviour*>& DragStopped = PerformedItem::Paused;

    static constexpr const char* kSelectablesLayer = "Selectables";
    // Where the photo camera is looked for when none is set on the streamer.
    static constexpr const char* kPhotoCameraName = "PhotoCamera";
    static constexpr float kProgressPerSecond = 0.1f;
    static constexpr float kStillSeconds = 0.5f;
    static constexpr float kStillPixels = 0.2f;
    static constexpr float kPickDistance = 100.0f;

    engine::Ref<PolyIk> _polyIk;
    engine::Ref<engine::Camera> _photoCamera;
    Anchor _leftHandItemTarget, _rightHandItemTarget;
    Anchor _leftHandMicTarget, _rightHandMicTarget;
    Anchor _leftHandLickTarget, _rightHandLickTarget;
    // The streamer's own palms, put away while the performing hands stand in for them.
    std::vector<engine::Ref<engine::MeshRenderer>> _palms;

    void Initialize();
    void Dispose();
    void EnableInput() { _inputEnabled = true; }
    void DisableInput() { _inputEnabled = false; }
    // A new texture read from the photo camera's render target; kNoTexture without one.
    engine::TextureId TakePhoto() const;

    BaseItemBehaviour* ActiveItem() const { return _activeItem.Get(); }
    float Progress() const { return _progress; }
    bool InputEnabled() const { return _inputEnabled; }
    TriggerType CurrentTrigger() const { return _currentTrigger; }
    bool TriggerSelected() const { return _triggerSelected; }
    bool IsTriggering() const { return _isTriggering; }
    bool HasSucceeded() const { return _succeded; }

protected:
    void Update() override;
    void LateUpdate() override { FollowHands(); }
    void OnDestroy() override { Dispose(); }

private:
    void OnPointerDown(engine::Vector2 position);
    void OnDragging(engine::Vector2 position, engine::Vector2 delta);
    void OnPointerUp();
    void OnTriggerButtonPressed(TriggerButton* button);
    void PlayDragTutorial(TriggerType trigger, int choice);
    void StartTrigger(TriggerType trigger);
    void ChangeStreamerPose(TriggerType trigger);
    void ChangeAnimation(StreamerAnimationType type);
    void PauseTrigger();
    void StopTrigger();
    void SetProgress(float value);
    void DoSuccess();
    void FollowHands();

    engine::Ref<BaseItemBehaviour> _activeItem;
    TriggerType _currentTrigger = TriggerType::Tapping;
    bool _triggerSelected = false;
    bool _isTriggering = false;
    bool _inputEnabled = false;
    float _progress = 0.0f;
    bool _succeded = false;
    std::shared_ptr<engine::RenderTexture> _cameraTargetTexture;
    engine::Ref<engine::Animator> _animator;
    engine::Vector3 _inputPosition;
    engine::Vector2 _pointerPosition;
    bool _pointerDown = false;
    float _time = 0.0f;
    engine::SubscriptionSet _inputHandlers;  // input and trigger buttons, from Initialize to Dispose
    // Counts item picks and trigger choices: a hand arrival or tutorial end of an older choice arms nothing.
    int _choice = 0;
    engine::Ref<HandsController> _hands;  // found when the streamer starts performing
    bool _followingHands = false;
};

}  // namespace Hushvale
