/*
 * Builds a seated human figure out of simple meshes under a given root and wires up what moves it.
 * BuildStreamer lays out a humanoid rig, lengthens the arms, hangs coloured parts on the bones,
 * then adds an animator with an idle and a yelling clip, a PolyIk for the hands and a
 * StreamerBehaviour that receives the hand poses. Clips address bones and the mouth by path, so
 * object names tie the animation to the built hierarchy.
 */
#include "game/stream/streamer_model.hpp"

#include <memory>
#include <string>
#include <vector>

#include "engine/animation.hpp"
#include "engine/ik.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"

namespace Hushvale {

namespace {

using engine::Color;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

constexpr float kRigHeight = 1.95f;
// Lowers the standing rig so that its hips sit on the chair.
constexpr float kSeatDrop = -0.47f;
// Longer arms than the rig's own, so the streamer reaches the items on the desk in front of them.
constexpr float kArmReach = 1.25f;
const Color kTrousers{0.2f, 0.22f, 0.32f, 1};
const Color kShoes{0.12f, 0.1f, 0.1f, 1};
const Color kDark{0.1f, 0.08f, 0.1f, 1};
const Color kMouth{0.55f, 0.18f, 0.2f, 1};

// Paths run from the Character object, which carries the animator, down the rig; they have to
// match the bone names BuildDefaultRig creates.
const char* kHips = "Hips";
const char* kChest = "Hips/Spine/Chest";
const char* kHead = "Hips/Spine/Chest/Neck/Head";

SceneObject* Part(SceneObject* parent, const std::string& name, std::shared_ptr<engine::Mesh> mesh, Color color,
                  Vector3 at, Vector3 scale = {1, 1, 1}, Quaternion rotation = Quaternion::identity()) {
    auto* object = engine::CreateObject(name, parent);
    object->GetTransform().SetLocalPosition(at);
    object->GetTransform().SetLocalRotation(rotation);
    object->GetTransform().SetLocalScale(scale);
    object->AddComponent<engine::MeshRenderer>(std::move(mesh), std::make_shared<engine::Material>(name, color));
    return object;
}

// A capsule from the bone's joint to its child's.
void Limb(engine::Transform* bone, engine::Transform* child, float radius, Color color) {
    if (bone == nullptr || child == nullptr) return;
    // The child's local position serves as the bone's own vector, so child must hang directly
    // under bone. With the child at {0, -0.4, 0} and radius 0.05, the capsule gets length 0.45,
    // its centre at {0, -0.2, 0} and a turn from up to down.
    const Vector3 v = child->LocalPosition();
    const float length = v.magnitude();
    Part(&bone->Owner(), "Flesh", engine::Mesh::Capsule(radius, length + radius, 12, 6), color, v * 0.5f, {1, 1, 1},
         Quaternion::FromToRotation(Vector3::up(), v));
}

engine::BoneCurve Rotation(const std::string& path, const std::vector<std::pair<float, Vector3>>& keys) {
    engine::BoneCurve curve;
    curve.path = path;
    for (const auto& [t, e] : keys) curve.rotation.push_back({t, Quaternion::Euler(e)});
    return curve;
}

// Both clips keep the legs bent over the chair; they differ above the hips.
void SeatedLegs(engine::AnimationClip& clip, float length) {
    for (const char* side : {"Left", "Right"}) {
        const std::string upper = std::string(kHips) + "/" + side + "UpperLeg";
        // Two equal keys hold the pose for the whole clip. The thigh's -90 and the shin's +90
        // degrees cancel out, so the lower leg hangs straight down while the thigh points forward.
        clip.curves.push_back(Rotation(upper, {{0, {-90, 0, 0}}, {length, {-90, 0, 0}}}));
        clip.curves.push_back(Rotation(upper + "/" + side + "LowerLeg", {{0, {90, 0, 0}}, {length, {90, 0, 0}}}));
    }
}

std::shared_ptr<engine::AnimatorController> StreamerController() {
    auto idle = std::make_shared<engine::AnimationClip>();
    idle->name = "Idle";
    idle->SetLength(3.0f);
    SeatedLegs(*idle, 3.0f);
    // Breathing and a slow nod.
    idle->curves.push_back(Rotation(kChest, {{0, {0, 0, 0}}, {1.5f, {3, 0, 0}}, {3, {0, 0, 0}}}));
    // First and last keys are equal, so a repeat starts without a jump; in between the head dips
    // from 2 to 6 degrees with a slight turn and tilt.
    idle->curves.push_back(Rotation(kHead, {{0, {2, 0, 0}}, {1.5f, {6, 4, 2}}, {3, {2, 0, 0}}}));

    auto yell = std::make_shared<engine::AnimationClip>();
    yell->name = "Yell";
    yell->SetLength(0.6f);
    SeatedLegs(*yell, 0.6f);
    // Leaning back with the head thrown up, mouth wide open.
    yell->curves.push_back(Rotation(kChest, {{0, {-8, 0, 0}}, {0.3f, {-10, 0, 0}}, {0.6f, {-8, 0, 0}}}));
    yell->curves.push_back(Rotation(kHead, {{0, {-18, -6, 0}}, {0.3f, {-22, 6, 0}}, {0.6f, {-18, -6, 0}}}));
    engine::BoneCurve mouth;
    // Has to end in the name BuildStreamer gives the mouth part under the head, or the curve has
    // nothing to move.
    mouth.path = std::string(kHead) + "/Mouth";
    mouth.scale = {{0, {1.3f, 3.0f, 1}}, {0.3f, {1.5f, 3.6f, 1}}, {0.6f, {1.3f, 3.0f, 1}}};
    yell->curves.push_back(std::move(mouth));

    auto controller = std::make_shared<engine::AnimatorController>();
    controller->name = "Streamer";
    engine::AnimatorLayer layer;
    // The default state is chosen by name, so this text must equal a state name set in the loop
    // below, which takes it from the clip.
    layer.defaultState = StreamerAnimationName(StreamerAnimationType::Idle);
    for (auto& clip : {idle, yell}) {
        engine::AnimatorState state;
        state.name = clip->name;
        state.clip = clip;
        layer.states.push_back(std::move(state));
    }
    controller->layers.push_back(std::move(layer));
    return controller;
}

SceneObject* AnchorAt(SceneObject* root, const std::string& name, Vector3 at) {
    auto* anchor = engine::CreateObject(name, root);
    anchor->GetTransform().SetLocalPosition(at);
    return anchor;
}

}  // namespace

StreamerBehaviour* BuildStreamer(SceneObject& root, const StreamerLook& look) {
    using B = engine::HumanBodyBones;
    // A separate child takes the seat drop and the half turn, so root's own frame stays unturned
    // for the hand anchors.
    auto* character = engine::CreateObject("Character", &root);
    character->GetTransform().SetLocalPosition({0, kSeatDrop, 0.05f});
    // The rig faces its +z; the streamer faces the desk and the camera.
    character->GetTransform().SetLocalRotation(Quaternion::Euler(0, 180, 0));
    auto avatar = engine::HumanoidAvatar::BuildDefaultRig(*character, kRigHeight);
    auto bone = [&](B b) {
        auto* o = character->Find(avatar->PathOf(b));
        return o != nullptr ? &o->GetTransform() : nullptr;
    };
    auto on = [&](B b) { return &bone(b)->Owner(); };
    // Scaling the offsets of elbow and wrist lengthens upper arm and forearm by a quarter: an
    // offset of 0.28 becomes 0.35. This has to come before the Limb calls, which size the capsules
    // from these offsets.
    for (B b : {B::LeftLowerArm, B::RightLowerArm, B::LeftHand, B::RightHand})
        if (auto* t = bone(b)) t->SetLocalPosition(t->LocalPosition() * kArmReach);
    std::vector<engine::Ref<engine::MeshRenderer>> palms;

    Part(on(B::Hips), "Pelvis", engine::Mesh::Box(), kTrousers, {0, 0, 0}, {0.34f, 0.16f, 0.22f});
    Part(on(B::Spine), "Belly", engine::Mesh::Capsule(0.15f, 0.34f, 14, 6), look.shirt, {0, 0.08f, 0});
    Part(on(B::Chest), "Torso", engine::Mesh::Capsule(0.17f, 0.4f, 14, 6), look.shirt, {0, 0.1f, 0}, {1.25f, 1, 0.85f});
    Part(on(B::Neck), "Neck", engine::Mesh::Cylinder(0.05f, 0.14f, 10), look.skin, {0, 0.05f, 0});
    auto* head = on(B::Head);
    Part(head, "Face", engine::Mesh::Sphere(0.13f, 16, 12), look.skin, {0, 0.1f, 0});
    Part(head, "Hair", engine::Mesh::Sphere(0.137f, 16, 12), look.hair, {0, 0.135f, -0.025f}, {1, 0.85f, 1});
    for (float x : {-0.045f, 0.045f}) Part(head, "Eye", engine::Mesh::Sphere(0.018f, 8, 6), kDark, {x, 0.115f, 0.118f});
    Part(head, "Mouth", engine::Mesh::Box(), kMouth, {0, 0.045f, 0.122f}, {0.05f, 0.014f, 0.02f});
    for (float x : {-0.14f, 0.14f}) {
        Part(head, "EarCup", engine::Mesh::Cylinder(0.055f, 0.045f, 14), look.headphones, {x, 0.1f, 0}, {1, 1, 1},
             Quaternion::Euler(0, 0, 90));
        Part(head, "BandSide", engine::Mesh::Box(), look.headphones, {x, 0.18f, 0}, {0.02f, 0.12f, 0.03f});
    }
    // The width of 0.3 meets the outer edges of the two sides, 0.14 + 0.01 from the middle, and
    // the underside at 0.2325 sinks into their tops at 0.24.
    Part(head, "Band", engine::Mesh::Box(), look.headphones, {0, 0.245f, 0}, {0.3f, 0.025f, 0.035f});

    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        Limb(bone(left ? B::LeftShoulder : B::RightShoulder), bone(left ? B::LeftUpperArm : B::RightUpperArm), 0.06f,
             look.shirt);
        Limb(bone(left ? B::LeftUpperArm : B::RightUpperArm), bone(left ? B::LeftLowerArm : B::RightLowerArm), 0.05f,
             look.shirt);
        Limb(bone(left ? B::LeftLowerArm : B::RightLowerArm), bone(left ? B::LeftHand : B::RightHand), 0.038f,
             look.skin);
        auto* palm = Part(on(left ? B::LeftHand : B::RightHand), "Palm", engine::Mesh::Sphere(0.05f, 10, 8), look.skin,
                          {left ? -0.04f : 0.04f, 0, 0}, {1.3f, 0.6f, 1});
        // The left palm goes in first, so index 0 of _palms is the left hand and index 1 the
        // right.
        palms.emplace_back(palm->GetComponent<engine::MeshRenderer>());
        Limb(bone(left ? B::LeftUpperLeg : B::RightUpperLeg), bone(left ? B::LeftLowerLeg : B::RightLowerLeg), 0.075f,
             kTrousers);
        Limb(bone(left ? B::LeftLowerLeg : B::RightLowerLeg), bone(left ? B::LeftFoot : B::RightFoot), 0.06f,
             kTrousers);
        Part(on(left ? B::LeftFoot : B::RightFoot), "Shoe", engine::Mesh::Box(), kShoes, {0, -0.02f, 0.05f},
             {0.1f, 0.07f, 0.22f});
    }

    auto* animator = character->AddComponent<engine::Animator>();
    animator->SetAvatar(avatar);
    animator->SetController(StreamerController());

    // Hand poses, in the streamer's place (unturned): the streamer's right hand is on the room's -x.
    auto* itemRight = AnchorAt(&root, "RightHandItemTarget", {-0.2f, 0.84f, -0.19f});
    auto* itemLeft = AnchorAt(&root, "LeftHandItemTarget", {0.2f, 0.84f, -0.19f});
    auto* micRight = AnchorAt(&root, "RightHandMicTarget", {-0.28f, 0.98f, -0.42f});
    // Unlike the item and lick poses, the microphone pair is not mirrored about x = 0: the hands
    // sit at -0.28 and 0.02, around a point on the streamer's right.
    auto* micLeft = AnchorAt(&root, "LeftHandMicTarget", {0.02f, 1.0f, -0.42f});
    auto* lickRight = AnchorAt(&root, "RightHandLickTarget", {-0.3f, 1.3f, -0.15f});
    auto* lickLeft = AnchorAt(&root, "LeftHandLickTarget", {0.3f, 1.3f, -0.15f});

    // The targets are objects of their own that start at a copy of the item positions, so moving a
    // target leaves the pose anchors in place.
    auto* ik = character->AddComponent<PolyIk>();
    // The hands start resting on the desk.
    ik->rightHandTarget = AnchorAt(&root, "RightHandTarget", itemRight->GetTransform().LocalPosition());
    ik->LeftHandTarget = AnchorAt(&root, "LeftHandTarget", itemLeft->GetTransform().LocalPosition());
    // Elbows out and down, in the rig's own frame.
    ik->rightHandPole = AnchorAt(character, "RightElbowPole", {0.6f, 1.2f, -0.25f});
    // The poles hang from the turned character, so their signs are opposite to the hand anchors'.
    // The right pole's {0.6, 1.2, -0.25} comes out at {-0.6, 0.73, 0.3} in root's frame, on the
    // same side as the right hand and behind it.
    ik->LeftHandPole = AnchorAt(character, "LeftElbowPole", {-0.6f, 1.2f, -0.25f});

    // The fields are filled after AddComponent returns, so code that runs inside that call cannot
    // count on them.
    auto* streamer = root.AddComponent<StreamerBehaviour>();
    streamer->_polyIk = ik;
    streamer->_rightHandItemTarget = itemRight;
    streamer->_leftHandItemTarget = itemLeft;
    streamer->_rightHandMicTarget = micRight;
    streamer->_leftHandMicTarget = micLeft;
    streamer->_rightHandLickTarget = lickRight;
    streamer->_leftHandLickTarget = lickLeft;
    streamer->_palms = std::move(palms);
    return streamer;
}

}  // namespace Hushvale
