#pragma once
// The hands and the tongue built from the engine's primitives: palms and capsule fingers with their
// idle, tap, single-tap and scratch clips and a particle burst at each fingertip; a tongue with its
// splash. Each comes with its controller, hidden until the main step shows it.
#include <memory>
#include <string>

#include "engine/animation.hpp"
#include "engine/mesh.hpp"
#include "engine/object.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/tongue_controller.hpp"
#include "game/actions/tutorials.hpp"

namespace Hushvale {

// A hand's clips: idle, tap, single tap and scratch; the tapping and scratching ones call
// PlayFingerParticle as each fingertip lands.
std::shared_ptr<engine::AnimatorController> HandAnimatorController();
// A hand whose rest is `rest` (world), its palm facing down, fingers along +z.
HandBehaviour* BuildHandModel(engine::SceneObject* parent, HandType type, engine::Vector3 rest);
// The controller with both hands below `parent`.
HandsController* BuildHands(engine::SceneObject* parent, engine::Vector3 rightRest, engine::Vector3 leftRest);
// The tongue's shape: tip at the origin, the body running back along -z, about 0.15 long.
std::shared_ptr<engine::Mesh> TongueMesh();
// The controller with the tongue below `parent`: hidden at rest, drawn while it is out at an item.
TongueController* BuildTongue(engine::SceneObject* parent, engine::Vector3 rest);

// A drawn hand pointing up with its index finger, the fingertip at `tip` in `parent`'s units about its
// centre; about 60 × 95 at scale 1. Returns the picture's object.
engine::SceneObject* BuildPointingHand(engine::SceneObject* parent, const std::string& name, engine::Vector2 tip,
                                       float scale);

// The controller with the tap, drag and hold pictures, laid out on the UI object `uiParent`.
TutorialController* BuildTutorials(engine::SceneObject* uiParent);

// The pointer input of the scene: a clear full-screen catcher on the UI object `uiParent`, so pointer
// input that no screen element above it takes goes to the scene.
InputController* BuildInputCatcher(engine::SceneObject* uiParent);

}  // namespace Hushvale
