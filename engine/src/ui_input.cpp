/*
 * Turns queued pointer events into handler calls on scene objects. Events wait in a queue until
 * DispatchNow, hooked into the frame's input slot, runs them in order against a state kept per
 * pointer id. A ray cast finds the element under the pointer, and from there the nearest object
 * upwards with a fitting handler becomes the press or drag target; hovering instead covers the
 * whole chain of ancestors. Targets are held as Refs and looked up again before use, because a
 * handler may destroy objects between two calls.
 */
#include "engine/ui_input.hpp"

#include <algorithm>

#include "engine/ui.hpp"

namespace engine {
namespace {

// Destroyed, or it or an ancestor waits for destruction.
bool Going(const SceneObject* o) {
    // Null gives false, so callers test for null first.
    for (; o != nullptr; o = o->Parent())
        if (!o->IsAlive() || o->IsDestroyPending()) return true;
    return false;
}

bool Takes(const Component& c) { return c.IsAlive() && !c.IsDestroyPending() && c.IsActiveAndEnabled(); }

template <class... H>
bool Handles(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (((dynamic_cast<H*>(c.get()) != nullptr) || ...) && Takes(*c)) return true;
    return false;
}

// The element itself or its nearest ancestor with a component taking any of the handlers.
template <class... H>
SceneObject* Nearest(SceneObject* element) {
    if (element == nullptr || Going(element)) return nullptr;
    for (SceneObject* o = element; o != nullptr; o = o->Parent())
        if (o->ActiveInHierarchy() && Handles<H...>(*o)) return o;
    return nullptr;
}

// Calls every component of target taking H; a handler may destroy or deactivate any of them.
template <class H, class F>
void Send(SceneObject* target, F&& call) {
    if (target == nullptr || Going(target) || !target->ActiveInHierarchy()) return;
    std::vector<Ref<Component>> components;
    for (const auto& c : target->Components()) components.emplace_back(c.get());
    for (auto& ref : components) {
        Component* c = ref.Get();
        // Checked anew for each component, since the handler before it may have disabled or
        // destroyed it.
        if (c == nullptr || !Takes(*c) || Going(&c->Owner())) continue;
        if (auto* h = dynamic_cast<H*>(c)) call(*h);
    }
}

bool InChain(const std::vector<Ref<SceneObject>>& chain, const SceneObject* o) {
    return std::any_of(chain.begin(), chain.end(), [o](const Ref<SceneObject>& r) { return r.Get() == o; });
}

}  // namespace

UiInput::UiInput(Application& app) : app_(app) {
    app.Service<UiSystem>();  // made first, so it outlives this service
    hook_ = app.AddFrameHook(FrameSlot::Input, [this] { DispatchNow(); });
}

UiInput::~UiInput() = default;

void UiInput::PointerDown(int pointerId, Vector2 position) { queue_.push_back({Kind::Down, pointerId, position}); }
void UiInput::PointerMove(int pointerId, Vector2 position) { queue_.push_back({Kind::Move, pointerId, position}); }
void UiInput::PointerUp(int pointerId, Vector2 position) { queue_.push_back({Kind::Up, pointerId, position}); }
void UiInput::PointerLeave(int pointerId) { queue_.push_back({Kind::Leave, pointerId, {}}); }

bool UiInput::IsPressed(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.pressed;
}

SceneObject* UiInput::Hovered(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() || it->second.hovered.empty() ? nullptr : it->second.hovered.front().Get();
}

void UiInput::DispatchNow() {
    // A handler calling back in returns here at once; the guard clears the flag even when a
    // handler throws.
    if (dispatching_) return;
    dispatching_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{dispatching_};
    std::vector<Queued> batch;
    // Events queued by handlers go to the emptied queue and wait for the next dispatch.
    batch.swap(queue_);
    for (const Queued& q : batch) {
        // While one pointer is down, the others' events are dropped, not delayed; Leave still
        // passes so their hover ends.
        if (!multiTouch && q.kind != Kind::Leave && AnotherPressed(q.pointerId)) continue;
        Pointer& p = pointers_[q.pointerId];  // map nodes stay put while handlers run
        p.id = q.pointerId;
        switch (q.kind) {
            case Kind::Down: Down(p, q.position); break;
            case Kind::Move: Move(p, q.position); break;
            case Kind::Up: Up(p, q.position); break;
            case Kind::Leave:
                // Leaving ends the hover but not the press: a drag goes on with the next move.
                p.current.Reset();
                UpdateHover(p, nullptr);
                break;
        }
    }
}

bool UiInput::AnotherPressed(int pointerId) const {
    for (const auto& [id, p] : pointers_)
        if (id != pointerId && p.pressed) return true;
    return false;
}

PointerEventData UiInput::Data(const Pointer& p) {
    PointerEventData e;
    e.pointerId = p.id;
    e.position = p.position;
    e.pressPosition = p.pressPosition;
    e.delta = p.delta;
    e.dragging = p.dragging;
    e.pressed = p.press;
    e.current = p.current;
    e.dragged = p.drag;
    return e;
}

SceneObject* UiInput::ElementAt(Vector2 position) {
    Graphic* g = app_.Service<UiSystem>().Raycast(position);
    return g != nullptr ? &g->Owner() : nullptr;
}

void UiInput::Down(Pointer& p, Vector2 position) {
    if (p.pressed) Up(p, p.position);  // a lost release: let go where it was last seen
    p.delta = {0, 0};
    p.position = position;
    SceneObject* element = ElementAt(position);
    p.current = element;
    UpdateHover(p, element);

    // Set after the hover update, so enter handlers run before the pointer counts as pressed.
    p.pressed = true;
    p.pressPosition = position;
    p.dragging = false;
    p.eligibleForClick = true;
    SceneObject* target = Nearest<IPointerDownHandler>(element);
    const bool takesDown = target != nullptr;
    // An element that takes clicks but no downs still becomes the press target, or Up could not
    // match it for a click.
    if (!takesDown) target = Nearest<IPointerClickHandler>(element);
    p.press = target;
    p.drag = Nearest<IBeginDragHandler, IDragHandler, IEndDragHandler>(element);
    if (takesDown) {
        const PointerEventData e = Data(p);
        Send<IPointerDownHandler>(target, [&e](IPointerDownHandler& h) { h.OnPointerDown(e); });
    }
}

void UiInput::Move(Pointer& p, Vector2 position) {
    p.delta = position - p.position;
    p.position = position;
    SceneObject* element = ElementAt(position);
    p.current = element;
    UpdateHover(p, element);
    if (!p.pressed) return;

    // Measured from the press, not the last move, and squared to spare a root: with a threshold of
    // 10, an offset of 6, 8 gives 100 >= 100 and starts the drag.
    if (!p.dragging && p.drag && (position - p.pressPosition).sqrMagnitude() >= dragThreshold * dragThreshold) {
        p.dragging = true;
        const PointerEventData begin = Data(p);
        Send<IBeginDragHandler>(p.drag.Get(), [&begin](IBeginDragHandler& h) { h.OnBeginDrag(begin); });
        // Another object took the press: the drag takes over, so it is let go and cannot click.
        SceneObject* pressed = p.press.Get();
        if (pressed != nullptr && pressed != p.drag.Get()) {
            Send<IPointerUpHandler>(pressed, [&begin](IPointerUpHandler& h) { h.OnPointerUp(begin); });
            p.press.Reset();
            p.eligibleForClick = false;
        }
    }
    if (p.dragging && (p.delta.x != 0.0f || p.delta.y != 0.0f)) {
        // Taken anew, as the press may have been reset since begin was filled.
        const PointerEventData e = Data(p);
        Send<IDragHandler>(p.drag.Get(), [&e](IDragHandler& h) { h.OnDrag(e); });
    }
}

void UiInput::Up(Pointer& p, Vector2 position) {
    if (!p.pressed) {
        // A release without a press just updates position and hover.
        Move(p, position);
        return;
    }
    p.delta = position - p.position;
    p.position = position;
    SceneObject* element = ElementAt(position);
    p.current = element;
    // Filled before the reset below, so handlers still learn what was pressed and dragged.
    const PointerEventData e = Data(p);
    const Ref<SceneObject> press = p.press;
    const Ref<SceneObject> drag = p.drag;
    const bool dragging = p.dragging;
    const bool eligible = p.eligibleForClick;
    // Released before any handler runs, so handlers see the pointer up.
    p.pressed = false;
    p.dragging = false;
    p.eligibleForClick = false;
    p.press.Reset();
    p.drag.Reset();

    if (dragging) Send<IEndDragHandler>(drag.Get(), [&e](IEndDragHandler& h) { h.OnEndDrag(e); });
    Send<IPointerUpHandler>(press.Get(), [&e](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // A click needs the release to lead to the pressed object: down on a button's label and up on
    // its icon both resolve to the button. The test of press keeps two nulls from matching.
    if (eligible && press && Nearest<IPointerClickHandler>(element) == press.Get())
        Send<IPointerClickHandler>(press.Get(), [&e](IPointerClickHandler& h) { h.OnPointerClick(e); });
    UpdateHover(p, element);
}

void UiInput::UpdateHover(Pointer& p, SceneObject* element) {
    if (element != nullptr && Going(element)) element = nullptr;
    const SceneObject* was = p.hovered.empty() ? nullptr : p.hovered.front().Get();
    // If the hovered element was destroyed, was is null while hovered is not empty; going on then
    // lets its surviving ancestors get their exit.
    if (element == was && (element != nullptr || p.hovered.empty())) return;
    std::vector<Ref<SceneObject>> chain;
    for (SceneObject* o = element; o != nullptr; o = o->Parent()) chain.emplace_back(o);
    std::vector<Ref<SceneObject>> old = std::move(p.hovered);
    p.hovered = chain;
    const PointerEventData e = Data(p);
    // Ancestors shared by both chains get neither call, so moving between two children does not
    // make their parent exit and enter. Exits go out before enters.
    for (const auto& r : old)
        if (SceneObject* o = r.Get(); o != nullptr && !InChain(chain, o))
            Send<IPointerExitHandler>(o, [&e](IPointerExitHandler& h) { h.OnPointerExit(e); });
    for (const auto& r : chain)
        if (SceneObject* o = r.Get(); o != nullptr && !InChain(old, o))
            Send<IPointerEnterHandler>(o, [&e](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

}  // namespace engine
