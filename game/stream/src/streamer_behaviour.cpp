/*
 * Carries a performance from the tap on an item to the photo at full progress. A tap sets the
 * active item, a trigger button sends that kind's performer to it, and its arrival plays the drag
 * tutorial, whose end arms the trigger. From then on a drag starts or resumes the performance,
 * Update adds progress, and releasing or holding still pauses it. _choice ties the delayed
 * callbacks to the choice that began them, and _succeded lets the ending run once. Initialize must
 * come first, and taps and drags count only after EnableInput.
 */
#include "game/stream/streamer_behaviour.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/animation.hpp"
#include "engine/application.hpp"
#include "engine/physics.hpp"
#include "engine/time.hpp"
#include "engine/virtual_camera.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/level_progress_bar.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/texture_extensions.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

engine::StaticEvent<engine::TextureId> StreamerBehaviour::Succeeded;

const char* StreamerAnimationName(StreamerAnimationType type) {
    return type == StreamerAnimationType::Yell ? "Yell" : "Idle";
}

// May be called again: the handlers are added only while their set is empty, or each tap would be
// handled twice. If several cameras carry the photo camera's name, the last one found is used.
void StreamerBehaviour::Initialize() {
    if (_photoCamera.Get() == nullptr)
        for (auto* camera : engine::Camera::AllCameras())
            if (camera->Owner().Name() == kPhotoCameraName) _photoCamera = camera;
    if (auto* camera = _photoCamera.Get()) _cameraTargetTexture = camera->TargetTexture();
    _animator = Owner().GetComponentInChildren<engine::Animator>(true);
    if (const auto hands = Owner().GetScene().FindObjectsOfType<HandsController>(); !hands.empty()) _hands = hands[0];
    if (_inputHandlers.Empty()) {
        _inputHandlers.Add(InputController::PointerDown.Subscribe(this, &StreamerBehaviour::OnPointerDown));
        _inputHandlers.Add(InputController::Dragging.Subscribe(this, &StreamerBehaviour::OnDragging));
        _inputHandlers.Add(InputController::PointerUp.Subscribe(this, &StreamerBehaviour::OnPointerUp));
        _inputHandlers.Add(
            TriggerButtonsController::TriggerButtonPressed.Subscribe(this, &StreamerBehaviour::OnTriggerButtonPressed));
    }
    LevelProgressBar::SetProgress(0.0f);
}

void StreamerBehaviour::Dispose() {
    // This leaves the set empty, so a later Initialize can subscribe again.
    _inputHandlers.Clear();
    _isTriggering = false;
}

engine::TextureId StreamerBehaviour::TakePhoto() const {
    auto target = _cameraTargetTexture;
    // When Initialize found no target, the camera is asked once more, as it may have been given
    // one since.
    if (!target)
        if (auto* camera = _photoCamera.Get()) target = camera->TargetTexture();
    return TextureExtensions::ToTexture(target);
}

void StreamerBehaviour::OnPointerDown(engine::Vector2 position) {
    if (!_inputEnabled) return;
    // The press is recorded before the pick, so a drag that starts beside all items still feeds
    // the stillness check in Update.
    _pointerDown = true;
    _pointerPosition = position;
    auto* camera = CameraController::MainCamera();
    if (camera == nullptr) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(camera->ScreenPointToRay(position), hit, kPickDistance,
                                  engine::LayerMask::GetMask({kSelectablesLayer})))
        return;
    auto* object = hit.GameObject();
    auto* item = object != nullptr ? object->GetComponent<BaseItemBehaviour>() : nullptr;
    // A tap on the active item keeps its trigger and progress going, as does a tap that hits
    // nothing.
    if (item == nullptr || item == _activeItem.Get()) return;
    StopTrigger();
    _triggerSelected = false;
    // Raising the number makes arrivals and tutorial ends of the previous item stale; drags do
    // nothing until a trigger is armed for the new one.
    ++_choice;
    _activeItem = item;
    item->ToggleEmission(false);
    ItemSelected.Raise(item);
}

void StreamerBehaviour::OnTriggerButtonPressed(TriggerButton* button) {
    if (button == nullptr) return;
    _currentTrigger = button->TriggerType();
    auto* item = _activeItem.Get();
    // Without an item the trigger is only remembered. Picking an item later does not start it; the
    // button has to be pressed again.
    if (item == nullptr) return;
    _triggerSelected = false;
    const int choice = ++_choice;
    const TriggerType trigger = _currentTrigger;
    // The arrival may come after the streamer is destroyed, so the callback holds a reference it
    // can test and not a bare pointer.
    engine::Ref<StreamerBehaviour> self(this);
    auto arrived = [self, trigger, choice] {
        if (auto* streamer = self.Get()) streamer->PlayDragTutorial(trigger, choice);
    };
    // The kind's performer goes to the item; the others go back to rest.
    const auto& kind = TriggerKindOf(trigger);
    // performedBy doubles as the index into kTriggerPerformers, so the order of the two must
    // match.
    const auto chosen = static_cast<std::size_t>(kind.performedBy);
    for (std::size_t i = 0; i < kTriggerPerformers.size(); ++i)
        if (i != chosen)
            if (auto* other = kTriggerPerformers[i]()) other->Release();
    if (auto* performer = kind.Performer()) performer->Get(*item, kind, arrived);
}

void StreamerBehaviour::PlayDragTutorial(TriggerType trigger, int choice) {
    // A newer pick or trigger choice has replaced the one that sent the hands.
    if (choice != _choice || _succeded) return;
    auto* tutorials = TutorialController::Instance();
    // The trigger is armed only in the tutorial's end callback below, so without a tutorial
    // controller it stays unarmed.
    if (tutorials == nullptr) return;
    engine::Ref<StreamerBehaviour> self(this);
    tutorials->Play(
        TutorialType::Drag,
        [self, trigger, choice] {
            auto* streamer = self.Get();
            // The same checks are made again because the player can choose anew while the tutorial
            // plays: if it began with choice 3 and a tap has made _choice 4, its end arms nothing.
            if (streamer == nullptr || choice != streamer->_choice || streamer->_succeded) return;
            streamer->_triggerSelected = true;
            streamer->StartTrigger(trigger);
        },
        "Drag to trigger", 1.0f);
}

void StreamerBehaviour::StartTrigger(TriggerType trigger) {
    ChangeStreamerPose(trigger);
    auto* item = _activeItem.Get();
    if (item == nullptr) return;
    // Kinds without this flag are not performed here; they wait for the first drag, which resumes
    // their performer.
    if (TriggerKindOf(trigger).startsWhenArmed) item->Perform(trigger);
}

void StreamerBehaviour::ChangeStreamerPose(TriggerType trigger) {
    const Anchor* right = &_rightHandItemTarget;
    const Anchor* left = &_leftHandItemTarget;
    auto animation = StreamerAnimationType::Idle;
    // The licking pose is tested first, so licking a microphone uses the lick anchors and the
    // "Yell" state, not the microphone anchors.
    if (TriggerKindOf(trigger).pose == TriggerPose::Licking) {
        right = &_rightHandLickTarget;
        left = &_leftHandLickTarget;
        animation = StreamerAnimationType::Yell;
    } else if (dynamic_cast<MicrophoneBehaviour*>(_activeItem.Get()) != nullptr) {
        right = &_rightHandMicTarget;
        left = &_leftHandMicTarget;
    }
    // The anchor's place is copied into the existing IK target, so the rig keeps reading the same
    // objects. A missing anchor or target leaves that hand where it was.
    auto copy = [](const Anchor& from, const engine::Ref<engine::SceneObject>& to) {
        auto* source = from.Get();
        auto* target = to.Get();
        if (source == nullptr || target == nullptr) return;
        target->GetTransform().SetPosition(source->GetTransform().Position());
        target->GetTransform().SetRotation(source->GetTransform().Rotation());
    };
    if (auto* rig = _polyIk.Get()) {
        copy(*right, rig->rightHandTarget);
        copy(*left, rig->LeftHandTarget);
    }
    ChangeAnimation(animation);
}

// While the performing hands show they are the streamer's own: the arms reach for their wrists and
// the streamer's palms are put away; once they hide, the arms go back to the pose's rest.
void StreamerBehaviour::FollowHands() {
    auto* rig = _polyIk.Get();
    auto* hands = _hands.Get();
    if (rig == nullptr) return;
    auto* right = hands != nullptr ? hands->RightHand() : nullptr;
    auto* left = hands != nullptr ? hands->LeftHand() : nullptr;
    // Both hands must be present and active; when either one hides, both arms stop following.
    const bool follow =
        right != nullptr && left != nullptr && right->Owner().ActiveInHierarchy() && left->Owner().ActiveInHierarchy();
    auto place = [](const engine::Ref<engine::SceneObject>& target, engine::Vector3 at) {
        if (auto* t = target.Get()) t->GetTransform().SetPosition(at);
    };
    if (follow) {
        place(rig->rightHandTarget, right->GetTransform().TransformPoint(kHandWrist));
        place(rig->LeftHandTarget, left->GetTransform().TransformPoint(kHandWrist));
    } else if (_followingHands) {
        // This runs only in the frame where following ends, so it does not overwrite a pose set
        // later. Only the position goes back to the item anchors; the targets keep their rotation.
        if (auto* rest = _rightHandItemTarget.Get()) place(rig->rightHandTarget, rest->GetTransform().Position());
        if (auto* rest = _leftHandItemTarget.Get()) place(rig->LeftHandTarget, rest->GetTransform().Position());
    }
    // The palms are switched only when following starts or ends, not in every frame.
    if (follow != _followingHands)
        for (auto& palm : _palms)
            if (auto* renderer = palm.Get()) renderer->SetEnabled(!follow);
    _followingHands = follow;
}

void StreamerBehaviour::ChangeAnimation(StreamerAnimationType type) {
    if (auto* animator = _animator.Get())
        animator->CrossFade(std::string("Base Layer.") + StreamerAnimationName(type), 0.1f, 0);
}

void StreamerBehaviour::OnDragging(engine::Vector2 position, engine::Vector2 /*delta*/) {
    // The position is stored even when the drag starts nothing, because Update compares it from
    // frame to frame.
    _pointerPosition = position;
    if (!_inputEnabled || _isTriggering || !_triggerSelected) return;
    // Only the first drag after arming or a pause gets here; further ones return above while
    // _isTriggering is set.
    if (auto* performer = TriggerKindOf(_currentTrigger).Performer()) performer->Resume();
    _isTriggering = true;
}

void StreamerBehaviour::OnPointerUp() {
    if (!_inputEnabled) return;
    _pointerDown = false;
    // An armed trigger stays armed after the release, so the next drag carries on without another
    // button press.
    if (_isTriggering && _triggerSelected) {
        PauseTrigger();
        DragStopped.Raise(_activeItem.Get());
    }
}

void StreamerBehaviour::Update() {
    // The photo frames the stream as the player sees it, with the shot's own lens: the photo keeps the
    // landscape shape the shots are made for, whatever the screen's (which may widen the main lens).
    if (auto* photo = _photoCamera.Get())
        if (auto* main = CameraController::MainCamera(); main != nullptr && main != photo) {
            const auto* brain = main->GetComponent<engine::CameraBrain>();
            photo->SetFieldOfView(brain != nullptr && brain->ActiveVirtualCamera() != nullptr
                                      ? brain->CurrentState().lens.fieldOfView
                                      : main->FieldOfView());
        }
    const float dt = engine::Application::Current().Clock().deltaTime;
    // At 0.1 per second, full progress takes 10 seconds of performing; a frame of 0.02 seconds
    // adds 0.002. Pauses and changes of item keep what has been gained.
    if (_isTriggering) SetProgress(_progress + dt * kProgressPerSecond);
    if (!_pointerDown) return;
    const engine::Vector3 current{_pointerPosition.x, _pointerPosition.y, 0.0f};
    // Stillness is measured per axis against the previous frame: a move of 0.1 pixels counts as
    // still, one of 0.3 on either axis does not.
    const bool still = std::fabs(current.x - _inputPosition.x) <= kStillPixels &&
                       std::fabs(current.y - _inputPosition.y) <= kStillPixels;
    if (still && _isTriggering && _time > kStillSeconds) {
        if (_triggerSelected) {
            PauseTrigger();
            DragStopped.Raise(_activeItem.Get());
        }
        _time = 0.0f;
    }
    _inputPosition = current;
    _time += dt;
}

void StreamerBehaviour::PauseTrigger() {
    // Progress and _triggerSelected are left alone, which is what lets OnDragging resume from
    // here.
    if (auto* performer = TriggerKindOf(_currentTrigger).Performer()) performer->Pause();
    _isTriggering = false;
}

void StreamerBehaviour::StopTrigger() {
    if (auto* tutorials = TutorialController::Instance(); tutorials != nullptr && tutorials->IsPlaying())
        tutorials->StopActiveTutorial();
    // Unlike a pause, this stops every live performer, not just the current trigger's, because an
    // earlier choice may still have one at work.
    for (auto* performer : LiveTriggerPerformers())
        if (performer != nullptr) performer->Stop();
    _isTriggering = false;
}

void StreamerBehaviour::SetProgress(float value) {
    _progress = std::clamp(value, 0.0f, 1.0f);
    LevelProgressBar::SetProgress(_progress);
    if (_progress >= 1.0f && !_succeded) {
        // The flag is set before DoSuccess, so a tutorial callback that runs during the ending
        // arms nothing and the ending cannot start twice.
        _succeded = true;
        DoSuccess();
    }
}

void StreamerBehaviour::DoSuccess() {
    if (auto* item = _activeItem.Get()) item->ToggleEmission(false);
    _inputEnabled = false;
    StopTrigger();
    const auto performers = LiveTriggerPerformers();
    // Every performer is switched off before any of them hears that the game is completed, hence
    // the two loops over one list.
    for (auto* performer : performers)
        if (performer != nullptr) performer->Toggle(false);
    for (auto* performer : performers)
        if (performer != nullptr) performer->OnGameCompleted();
    // One fixed step later, so the photo camera has drawn the stream's last frame.
    engine::Ref<StreamerBehaviour> self(this);
    // If the streamer is gone by then, Succeeded is still raised, with kNoTexture, so listeners
    // must accept a missing photo.
    VantorUtilities::CoroutineController::DoAfterFixedUpdate(
        [self] {
            auto* streamer = self.Get();
            Succeeded.Raise(streamer != nullptr ? streamer->TakePhoto() : engine::kNoTexture);
        },
        std::nullopt, true);
}

}  // namespace Hushvale
