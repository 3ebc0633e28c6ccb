/*
 * Turns pointer callbacks into static events for taps and drags, with the drag direction worked
 * out according to InputType. A press raises PointerDown, and a drag then waits in a coroutine
 * until HandleDrag sees the pointer leave a small dead zone and sets _joystickEnabled, which lets
 * DragBegin go out. While the controller is inactive most events are held back, and a drag begun
 * in that time is remembered in _cachedEvent so that DragBegin can still be raised after
 * Toggle(true).
 */
#include "game/actions/input_controller.hpp"

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/device.hpp"
#include "engine/routine.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

using VantorUtilities::CoroutineController;

bool InputController::IsPressed = false;
engine::StaticEvent<bool> InputController::Pressed;
engine::StaticEvent<engine::Vector3> InputController::DragBegin;
engine::StaticEvent<engine::Vector2> InputController::PointerDown;
engine::StaticEvent<engine::Vector2, engine::Vector2> InputController::Dragging;
engine::StaticEvent<engine::Vector3> InputController::ScaledDragging;
engine::StaticEvent<engine::Vector3, engine::Vector3> InputController::DragInProgress;
engine::StaticEvent<const engine::PointerEventData&> InputController::DragEnd;
engine::StaticEvent<> InputController::PointerUp;

namespace {
// The flag is static and outlives any one controller, so a restart during a press would otherwise
// leave it set.
engine::ResetOnRestart g_resetPressed([] { InputController::IsPressed = false; });

}  // namespace

engine::Camera* InputController::MainCamera() {
    if (!_mainCamera) _mainCamera = engine::Camera::Main();
    return _mainCamera.Get();
}

void InputController::Start() {
    _joystickEnabled = false;
    _idle = false;
    auto& device = engine::Application::Current().Device();
    _halfScreen = {device.ScreenWidth() * 0.5f, device.ScreenHeight() * 0.5f};
}

void InputController::OnPointerDown(const engine::PointerEventData& e) {
    // The window may have changed size since Start: screen-space drags count from its middle now.
    auto& device = engine::Application::Current().Device();
    _halfScreen = {device.ScreenWidth() * 0.5f, device.ScreenHeight() * 0.5f};
    if (_active) PointerDown.Raise(e.pressPosition);
    IsPressed = true;
    Pressed.Raise(true);
}

void InputController::OnBeginDrag(const engine::PointerEventData& e) {
    _dragStart = e.position;
    engine::Ref<InputController> self = this;
    // The callback runs in a later frame, so it keeps its own copy of the event and checks that
    // the controller still exists. A stopped wait ends without raising DragBegin.
    CoroutineController::StartCoroutine(WaitForJoystick(), WaitJoystickCoroutineKey, true, [self, e](bool stopped) {
        auto* me = self.Get();
        if (stopped || me == nullptr) return;
        me->_idle = false;
        if (me->_active) {
            DragBegin.Raise(engine::Vector3{e.pressPosition.x, e.pressPosition.y, 0});
            me->_lastBeginEvent = e;
        } else {
            me->_cachedEvent = e;
        }
    });
}

engine::Routine InputController::WaitForJoystick() {
    while (!_joystickEnabled) co_yield engine::NextFrame{};
}

void InputController::OnDestroy() {
    // The wait reads this controller; it must not outlive it.
    if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
        CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
}

void InputController::OnDrag(const engine::PointerEventData& e) { HandleDrag(e); }

void InputController::HandleDrag(const engine::PointerEventData& e) {
    if (!_joystickEnabled) {
        // The dead zone is scaled by pixel density to keep its physical size: a treshold of 0.1 at
        // 160 dpi would give 16 pixels.
        const float threshold = engine::Application::Current().Device().Dpi() * InitialInputTreshold;
        if (engine::Vector2::Distance(e.position, e.pressPosition) > threshold) _joystickEnabled = true;
    }
    // Scaled positions go out whether or not the controller is active, and before the dead zone is
    // left.
    if (InputType == Hushvale::InputType::ScaledScreenSpace) {
        const auto d = CalculateInputDirection(e);
        ScaledDragging.Raise(engine::Vector3{d.x, d.y, 0});
        return;
    }
    if (InputType != Hushvale::InputType::LocalJoystick || _joystickEnabled) {
        const auto d = CalculateInputDirection(e);
        float yaw = 0.0f;
        if (auto* camera = MainCamera()) yaw = camera->GetTransform().EulerAngles().y;
        // Screen up becomes forward on the ground plane, turned by the camera's yaw so that the
        // direction follows the view. At yaw 0 a drag of (3, 4) gives (3, 0, 4).
        const engine::Vector3 world =
            engine::Quaternion::AngleAxis(yaw, engine::Vector3::up()) * engine::Vector3{d.x, 0, d.y};
        if (_active) {
            // This drag began while the controller was inactive or was still held when it was
            // switched on, so DragBegin is raised once here, ahead of the first Dragging.
            if (_cachedEvent) {
                DragBegin.Raise(engine::Vector3{e.pressPosition.x, e.pressPosition.y, 0});
                _cachedEvent.reset();
            }
            Dragging.Raise(e.position, e.delta);
            DragInProgress.Raise(world, engine::Vector3{d.x, d.y, 0});
        }
    }
}

void InputController::OnEndDrag(const engine::PointerEventData& e) {
    // Clearing the flag makes the next drag cross the dead zone again.
    _joystickEnabled = false;
    _idle = true;
    if (_active) DragEnd.Raise(e);
    else _cachedEvent.reset();
}

void InputController::OnPointerUp(const engine::PointerEventData&) {
    if (_active) PointerUp.Raise();
    // A tap without movement never raises DragBegin.
    if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
        CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
    IsPressed = false;
    Pressed.Raise(false);
    _cachedEvent.reset();
}

engine::Vector2 InputController::CalculateInputDirection(const engine::PointerEventData& e) const {
    switch (InputType) {
        case Hushvale::InputType::LocalJoystick: return e.position - e.pressPosition;
        case Hushvale::InputType::ScreenSpace: return e.position - _halfScreen;
        case Hushvale::InputType::ScaledScreenSpace: {
            auto& device = engine::Application::Current().Device();
            // Gives fractions of the screen: (540, 480) on a 1080 by 1920 screen becomes (0.5,
            // 0.25).
            return {e.position.x / static_cast<float>(device.ScreenWidth()),
                    e.position.y / static_cast<float>(device.ScreenHeight())};
        }
    }
    return e.position;
}

void InputController::Toggle(bool on) {
    _joystickEnabled = false;
    _active = on;
    if (auto* catcher = _raycastCatcher.Get()) catcher->Owner().SetActive(on);
    if (on && IsPressed) {
        if (_lastBeginEvent) HandleDrag(*_lastBeginEvent);
        // Only the presence of this event matters, as HandleDrag reads the position from the live
        // one. It is set after the replay above, so the replay cannot use it up.
        _cachedEvent = engine::PointerEventData{};
    }
    // A wait left running could raise DragBegin a second time, next to the one the cached event
    // brings.
    if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
        CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
}

void InputController::Reset() {
    IsPressed = false;
    Pressed.Raise(false);
    Toggle(false);
}

}  // namespace Hushvale
