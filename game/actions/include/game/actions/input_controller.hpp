#pragma once
// All touch input of the game: a full-screen invisible catcher receives the pointer callbacks and
// they come out as class-level events in the forms the game wants (screen positions and deltas, a
// drag start, a world direction around the camera's heading). In the joystick mode a drag counts
// only after the finger moved a distance that scales with the screen's pixel density.
#include <optional>

#include "engine/camera.hpp"
#include "engine/event.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"
#include "engine/ui_events.hpp"
#include "runtime/singleton_behaviour.hpp"
#include "runtime/vor_log.hpp"

namespace Hushvale {

enum class InputType { LocalJoystick = 0, ScreenSpace = 1, ScaledScreenSpace = 2 };

class InputController : public VantorUtilities::SingletonBehaviour<InputController>,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler {
public:
    static bool IsPressed;
    static engine::StaticEvent<bool> Pressed;
    static engine::StaticEvent<engine::Vector3> DragBegin;
    static engine::StaticEvent<engine::Vector2> PointerDown;
    static engine::StaticEvent<engine::Vector2, engine::Vector2> Dragging;  // (position, delta)
    static engine::StaticEvent<engine::Vector3> ScaledDragging;
    static engine::StaticEvent<engine::Vector3, engine::Vector3> DragInProgress;  // (world, screen direction)
    static engine::StaticEvent<const engine::PointerEventData&> DragEnd;
    static engine::StaticEvent<> PointerUp;

    static constexpr const char* WaitJoystickCoroutineKey = "WaitForJoystick";
    static constexpr float InitialInputTreshold = 0.005f;

    Hushvale::InputType InputType = Hushvale::InputType::ScreenSpace;
    engine::Ref<engine::Image> _raycastCatcher;

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnBeginDrag(const engine::PointerEventData& e) override;
    void OnDrag(const engine::PointerEventData& e) override;
    void OnEndDrag(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;

    void Toggle(bool on);
    void Reset();
    bool Idle() const { return _idle; }
    bool Active() const { return _active; }
    engine::Vector2 DragStart() const { return _dragStart; }
    engine::Camera* MainCamera();

protected:
    void OnAwake() override {}
    void Start() override;
    void OnDestroy() override;

private:
    engine::Vector2 CalculateInputDirection(const engine::PointerEventData& e) const;
    void HandleDrag(const engine::PointerEventData& e);
    engine::Routine WaitForJoystick();

    engine::Ref<engine::Camera> _mainCamera;
    bool _active = true;
    engine::Vector2 _dragStart;
    engine::Vector2 _halfScreen;
    bool _joystickEnabled = false;
    bool _idle = false;
    std::optional<engine::PointerEventData> _cachedEvent;
    std::optional<engine::PointerEventData> _lastBeginEvent;
    VantorUtilities::VorLog _log{"InputController", VantorUtilities::DebugLevels::Info};
};

}  // namespace Hushvale
