/*
 * Helps the player find what can be tapped. While the streamer accepts input and has no active
 * item, markers hover over the glowing items on screen; a tap that hits no item starts a ripple
 * and shakes the markers. Each LateUpdate first rebuilds _targets, then points the tap tutorial's
 * hand at one of them and advances the ripple. The ripple and shake timers count up from 0, and a
 * negative value means idle.
 */
#include "game/screens/tap_target_hint.hpp"

#include <cmath>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/tutorials.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

engine::StaticEvent<engine::Vector2> TapTargetHint::MissedTap;

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kRippleSeconds = 0.45f;
constexpr float kNudgeSeconds = 0.4f;
// The marker's tip sits this far above the item's top on the screen, bobbing by the swing.
constexpr float kAbove = 18.0f;
constexpr float kSwing = 7.0f;

engine::RectTransform* RectOf(engine::SceneObject* o) {
    return o != nullptr ? o->GetComponent<engine::RectTransform>() : nullptr;
}

// The top middle of an item's box (or its position), where the marker points down at it.
engine::Vector3 TopOf(const BaseItemBehaviour& item) {
    // The offset is in the box's local space, so TransformPoint applies the item's rotation and
    // scale. A box centred at y 1 with height 2 gives a local top of y 2.
    if (const auto* box = item.Owner().GetComponent<engine::BoxCollider>())
        return item.GetTransform().TransformPoint(box->center + engine::Vector3{0, box->size.y * 0.5f, 0});
    return item.GetTransform().Position();
}
}  // namespace

void TapTargetHint::Start() {
    _pointerDown = InputController::PointerDown.Subscribe(this, &TapTargetHint::OnPointerDown);
    for (auto& marker : _markers)
        if (marker) marker->SetActive(false);
    if (auto* ripple = _ripple.Get()) ripple->SetActive(false);
}

int TapTargetHint::MarkersShown() const {
    int shown = 0;
    for (const auto& marker : _markers)
        if (marker && marker->ActiveSelf()) ++shown;
    return shown;
}

StreamerBehaviour* TapTargetHint::Streamer() {
    if (auto* s = _streamer.Get()) return s;
    // Looked up again only when the last one has gone (between levels), and then not every frame.
    const auto frame = engine::Application::Current().Clock().frameCount;
    // After a failed search on frame 100, frames 101 to 109 return null at once and frame 110
    // searches again. A negative value means no search has been made yet.
    if (_streamerLookedAt >= 0 && frame - _streamerLookedAt < 10) return nullptr;
    _streamerLookedAt = frame;
    const auto all = Owner().GetScene().FindObjectsOfType<StreamerBehaviour>();
    _streamer = all.empty() ? nullptr : all.front();
    return _streamer.Get();
}

// The shared condition for markers and missed taps: a streamer exists, takes input and is not busy
// with an item.
bool TapTargetHint::Waiting() {
    auto* streamer = Streamer();
    return streamer != nullptr && streamer->InputEnabled() && streamer->ActiveItem() == nullptr;
}

void TapTargetHint::OnPointerDown(engine::Vector2 position) {
    if (!Waiting() || !Owner().ActiveInHierarchy()) return;
    auto* camera = CameraController::MainCamera();
    if (camera == nullptr) return;
    engine::RaycastHit hit;
    // Any item on the selectables layer within pick distance counts as a hit, whether or not it
    // glows.
    if (engine::Physics::Raycast(camera->ScreenPointToRay(position), hit, StreamerBehaviour::kPickDistance,
                                 engine::LayerMask::GetMask({StreamerBehaviour::kSelectablesLayer})) &&
        hit.GameObject() != nullptr && hit.GameObject()->GetComponent<BaseItemBehaviour>() != nullptr)
        return;
    // Missed: a ripple where the finger landed, and the markers nudge towards what can be tapped.
    _rippleTime = 0.0f;
    // Restarts the shake even if one is running; PlaceMarkers advances it.
    _nudge = 0.0f;
    auto* ripple = _ripple.Get();
    auto* rect = RectOf(ripple);
    auto* parent = rect != nullptr ? RectOf(ripple->Parent()) : nullptr;
    if (parent != nullptr) rect->anchoredPosition = parent->ScreenToLocalPoint(position);
    MissedTap.Raise(position);
}

void TapTargetHint::PlaceMarkers(float dt) {
    // Rebuilt every frame, because these are plain pointers to items that may be gone by the next
    // one.
    _targets.clear();
    auto* camera = CameraController::MainCamera();
    if (camera != nullptr && Waiting()) {
        const auto screen = engine::UiSystem::Current().ScreenFrame().ScreenRect();
        for (auto* item : Owner().GetScene().FindObjectsOfType<BaseItemBehaviour>()) {
            if (!item->IsEmissionOn() || !item->Owner().ActiveInHierarchy()) continue;
            const auto p = camera->WorldToScreenPoint(TopOf(*item));
            // A point behind the camera can still project to coordinates inside the screen, so
            // depth is checked as well.
            if (p.z <= 0.0f || !screen.Contains({p.x, p.y})) continue;
            _targets.push_back(item);
        }
    }
    _time += dt;
    // Past 0.4 s the timer drops to -1, which ends the shake.
    if (_nudge >= 0.0f) _nudge = _nudge + dt > kNudgeSeconds ? -1.0f : _nudge + dt;
    // 1 + sin runs from 0 to 2, so the bob runs from 0 to 7 and never pulls the marker below
    // kAbove. It repeats 1.3 times a second.
    const float bob = kSwing * 0.5f * (1.0f + std::sin(2.0f * kPi * 1.3f * _time));
    // A sideways shake of up to 8 units at 5 swings a second, so two swings fit in 0.4 s, fading
    // out linearly. At 0.05 s the sine is 1 and the fade 0.875, giving 7.
    const float nudge =
        _nudge >= 0.0f ? 8.0f * std::sin(2.0f * kPi * 5.0f * _nudge) * (1.0f - _nudge / kNudgeSeconds) : 0.0f;
    for (std::size_t i = 0; i < _markers.size(); ++i) {
        auto* marker = _markers[i].Get();
        if (marker == nullptr) continue;
        // Markers are handed out in the order of _targets: spare markers are hidden, and targets
        // beyond the last marker get none.
        const bool shown = i < _targets.size();
        if (marker->ActiveSelf() != shown) marker->SetActive(shown);
        auto* rect = RectOf(marker);
        auto* parent = rect != nullptr ? RectOf(marker->Parent()) : nullptr;
        if (!shown || parent == nullptr) continue;
        // The camera is not null here: _targets has entries only if there was one above.
        const auto p = camera->WorldToScreenPoint(TopOf(*_targets[i]));
        rect->anchoredPosition = parent->ScreenToLocalPoint({p.x + nudge, p.y + kAbove + bob});
    }
}

// Acts only while the active tutorial is a TapTutorial, and needs the _targets that PlaceMarkers
// filled this frame.
void TapTargetHint::PointTapHint() {
    auto* tutorials = TutorialController::Instance();
    auto* tap = tutorials != nullptr ? dynamic_cast<TapTutorial*>(tutorials->ActiveTutorial()) : nullptr;
    auto* camera = CameraController::MainCamera();
    if (tap == nullptr || camera == nullptr || _targets.empty()) return;
    auto* hand = RectOf(tap->HandImage.Get());
    auto* parent = hand != nullptr ? RectOf(hand->Owner().Parent()) : nullptr;
    if (parent == nullptr) return;
    // The item nearest the middle of the screen, the hand's fingertip (the top of its box) just below it.
    const auto screen = engine::UiSystem::Current().ScreenFrame().ScreenRect();
    const engine::Vector2 middle = screen.center();
    engine::Vector2 best;
    float nearest = -1.0f;
    for (auto* item : _targets) {
        const auto p = camera->WorldToScreenPoint(item->GetTransform().Position());
        const float d = engine::Vector2::Distance({p.x, p.y}, middle);
        // A negative nearest means no candidate yet, so the first item is taken whatever its
        // distance.
        if (nearest < 0.0f || d < nearest) nearest = d, best = {p.x, p.y};
    }
    const auto tip = parent->ScreenToLocalPoint({best.x, best.y - 8.0f});
    const float half = 0.5f * hand->Size().y;
    // Moves down by half the hand's height to put its top edge on the tip: a hand 100 high is
    // placed 50 below it.
    hand->anchoredPosition = {tip.x, tip.y - half};
}

void TapTargetHint::PlaceRipple(float dt) {
    auto* ripple = _ripple.Get();
    if (ripple == nullptr) return;
    if (_rippleTime >= 0.0f) _rippleTime += dt;
    // Ends the ripple after 0.45 s, and the check below then hides it in the same frame.
    if (_rippleTime > kRippleSeconds) _rippleTime = -1.0f;
    const bool shown = _rippleTime >= 0.0f;
    if (ripple->ActiveSelf() != shown) ripple->SetActive(shown);
    if (!shown) return;
    const float t = _rippleTime / kRippleSeconds;
    // Grows from 0.35 to 1.2 while fading out: halfway, at 0.225 s, the scale is 0.775 and the
    // alpha 0.5.
    const float scale = 0.35f + 0.85f * t;
    ripple->GetTransform().SetLocalScale({scale, scale, 1});
    if (auto* group = ripple->GetComponent<engine::CanvasGroup>()) group->alpha = 1.0f - t;
}

void TapTargetHint::LateUpdate() {
    const float dt = engine::Application::Current().Clock().deltaTime;
    // Must come before PointTapHint, which would otherwise read the item pointers of the previous
    // frame.
    PlaceMarkers(dt);
    PointTapHint();
    PlaceRipple(dt);
}

}  // namespace Hushvale
