#pragma once
// The streamer character built from the engine's primitives on its humanoid rig: seated, with
// headphones, an "Idle" and a "Yell" animation state, the IK rig that holds the hands on their
// targets and the six hand-pose anchors of the triggers.
#include "engine/object.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

struct StreamerLook {
    engine::Color skin{0.96f, 0.8f, 0.68f, 1};
    engine::Color shirt{0.35f, 0.55f, 0.75f, 1};
    engine::Color hair{0.3f, 0.2f, 0.15f, 1};
    engine::Color headphones{0.15f, 0.15f, 0.17f, 1};
};

// Builds the character below `root` (the streamer's place behind the desk, facing the room's -z,
// where the camera is) and adds the StreamerBehaviour to `root`.
StreamerBehaviour* BuildStreamer(engine::SceneObject& root, const StreamerLook& look = {});

}  // namespace Hushvale
