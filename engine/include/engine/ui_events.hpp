#pragma once
// Pointer events and the handler interfaces a component implements to receive them.
//
// A component takes an event by deriving from the matching interface next to Component, e.g.
//   class InputController : public engine::Component, public engine::IPointerDownHandler, ... {};
// The dispatcher (UiInput) finds, from the element under the pointer up through its ancestors, the
// nearest object with an active and enabled component implementing the interface, and calls every
// such component on that object, in the order they were added. See ui_input.hpp for the rules.
#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

// Copyable; handlers may keep it (the object references read as absent once destroyed).
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;          // screen pixels, origin bottom-left, y up
    Vector2 pressPosition;     // where this pointer went down
    Vector2 delta;             // movement since this pointer's previous event
    bool dragging = false;     // a drag has begun and not yet ended
    Ref<SceneObject> pressed;  // the object that took the press
    Ref<SceneObject> current;  // the element under the pointer for this event
    Ref<SceneObject> dragged;  // the object that takes the drag
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};

class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};

class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};

class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};

}  // namespace engine
