#pragma once
// What to tap in the performance: while the streamer waits for an item to be picked, a marker bobs
// over every item that glows (and the first tap hint's hand points at one), and a tap that hits no item answers with a
// small ripple where it landed and a nudge of the markers, never with anything worse.
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/subscription.hpp"

namespace Hushvale {

class BaseItemBehaviour;
class StreamerBehaviour;

class TapTargetHint : public engine::Component {
public:
    // Hidden markers (one an item at most), under a full-screen parent.
    std::vector<engine::Ref<engine::SceneObject>> _markers;
    // A soft disc that spreads and fades where a tap missed.
    engine::Ref<engine::SceneObject> _ripple;

    // A tap on the scene that hit no item (its screen point), for a sound.
    static engine::StaticEvent<engine::Vector2> MissedTap;

    int MarkersShown() const;
    bool RippleShowing() const { return _rippleTime >= 0.0f; }
    // The items the markers stand over this frame.
    const std::vector<BaseItemBehaviour*>& Targets() const { return _targets; }

protected:
    void Start() override;
    void OnDestroy() override { _pointerDown.Reset(); }
    void LateUpdate() override;

private:
    void OnPointerDown(engine::Vector2 position);
    StreamerBehaviour* Streamer();
    // The streamer waits for a pick: its input is on and nothing is picked; the markers follow the
    // items while the camera moves.
    bool Waiting();
    void PlaceMarkers(float dt);
    void PlaceRipple(float dt);
    // The first tap hint's hand points at an item, not at whatever lies in the middle of the desk.
    void PointTapHint();

    engine::Ref<StreamerBehaviour> _streamer;
    std::int64_t _streamerLookedAt = -1;
    std::vector<BaseItemBehaviour*> _targets;
    engine::Subscription _pointerDown;
    float _time = 0.0f;
    float _nudge = -1.0f;       // seconds into the markers' nudge; < 0: none
    float _rippleTime = -1.0f;  // seconds into the ripple; < 0: none
};

}  // namespace Hushvale
