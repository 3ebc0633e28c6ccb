#pragma once
// Pointer dispatch: the front end (SDL, the headless bot, tests) feeds pointer events; they are
// queued and dispatched in the frame's Input slot, before fixed steps and updates, in the order fed.
// Events fed while a dispatch runs wait for the next one. DispatchNow() dispatches the queue at once.
//
// Service of the application: Application::Service<UiInput>() (it registers its Input hook when made).
//
// Positions are screen pixels, origin bottom-left, y up (see ui.hpp). For each event the pointer's
// position is ray-cast against the UI: the top-most element that accepts it (UiSystem::Raycast) is
// the element under the pointer, and the rest follows the element's hierarchy:
//   - enter/exit: when the element under a pointer changes, exit goes to the objects of the old
//     element's ancestor chain that are not in the new one, then enter to the new chain's objects
//     that were not in the old one (deepest first). Pointers hover like a mouse: a release keeps the
//     hover; PointerLeave ends it.
//   - down: to the nearest object (the element or an ancestor) with a down handler. That object takes
//     the press; when no object has a down handler, the nearest with a click handler takes it.
//     The nearest object with any drag handler (begin, drag or end) becomes the drag target.
//   - begin drag: once the pointer is at least dragThreshold pixels from its press position, to the
//     drag target. If the press was taken by another object, it gets its up now and cannot click.
//   - drag: every later move with a non-zero delta, to the drag target.
//   - release: end drag to the drag target (when dragging), then up to the object that took the
//     press, then click to it when the element under the release has that same object as its nearest
//     click handler. So dragging off a button and releasing does not click; dragging off and back on
//     and releasing does. Down/begin drag/drag/end drag/up nest like brackets.
// Objects inactive, disabled or waiting for destruction receive nothing, and a handler may destroy
// or deactivate anything, the objects of the event included.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/application.hpp"
#include "engine/ui_events.hpp"

namespace engine {

class UiInput {
public:
    explicit UiInput(Application& app);
    ~UiInput();
    UiInput(const UiInput&) = delete;
    UiInput& operator=(const UiInput&) = delete;

    void PointerDown(int pointerId, Vector2 position);
    void PointerMove(int pointerId, Vector2 position);
    void PointerUp(int pointerId, Vector2 position);
    // The pointer left the screen (a mouse leaving the window): ends its hover; a press stays.
    void PointerLeave(int pointerId);

    // Dispatches what is queued now. Does nothing when called from inside a dispatch.
    void DispatchNow();
    std::size_t PendingCount() const { return queue_.size(); }

    bool IsPressed(int pointerId) const;
    // The element under the pointer at its last dispatched event (null when none).
    SceneObject* Hovered(int pointerId) const;

    // Pixels the pointer must move from its press position before a drag begins. A fixed default;
    // a front end for high-density screens may set DragThresholdForDpi(dpi).
    float dragThreshold = 10.0f;
    static float DragThresholdForDpi(float dpi) { return 10.0f * dpi / 160.0f; }

    // With it off, one pointer is tracked while it is pressed: every other pointer's down, moves and
    // up are dropped until it is released, so a second finger neither presses, drags nor hovers.
    bool multiTouch = true;

private:
    enum class Kind { Down, Move, Up, Leave };
    struct Queued {
        Kind kind;
        int pointerId;
        Vector2 position;
    };
    struct Pointer {
        int id = 0;
        Vector2 position;
        Vector2 pressPosition;
        Vector2 delta;
        bool pressed = false;
        bool dragging = false;
        bool eligibleForClick = false;
        Ref<SceneObject> press;
        Ref<SceneObject> drag;
        Ref<SceneObject> current;
        std::vector<Ref<SceneObject>> hovered;  // the element under the pointer and its ancestors
    };

    void Down(Pointer& p, Vector2 position);
    void Move(Pointer& p, Vector2 position);
    void Up(Pointer& p, Vector2 position);
    void UpdateHover(Pointer& p, SceneObject* element);
    bool AnotherPressed(int pointerId) const;
    SceneObject* ElementAt(Vector2 position);
    static PointerEventData Data(const Pointer& p);

    Application& app_;
    Subscription hook_;
    std::vector<Queued> queue_;
    std::map<int, Pointer> pointers_;
    bool dispatching_ = false;
};

}  // namespace engine
