/*
 * Builds the hands, the tongue, the tutorial pictures and the input catcher from code: meshes and
 * clips are computed here, put on new scene objects and wired to the components that drive them.
 * The clips, the hand model and HandBehaviour are tied together by strings and indices only: curve
 * paths name the finger pivots, states carry the names HandBehaviour asks for, and clip events
 * carry the index of a finger's particles. BuildHands and BuildTongue keep their controller's
 * object inactive until its references are filled in. The tutorial pictures end up inactive, each
 * registered with the controller under its type.
 */
#include "game/actions/action_models.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/animation.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/ui.hpp"
#include "engine/ui_shapes.hpp"

namespace Hushvale {

namespace {

// Shared by the 3D hands and the drawn pointing hand, so a change recolours both.
const engine::Color kSkin{0.93f, 0.72f, 0.6f, 1};
const engine::Color kTongue{0.86f, 0.36f, 0.42f, 1};
// Both the clips and the hand model loop up to this count. A finger's number is at once its
// pivot's name, its curve's path and its place in _fingerParticles, so the two loops must keep the
// same order.
constexpr int kFingers = 4;

// Every call makes a material of its own, named after the part, so recolouring one part leaves the
// others as they are.
engine::SceneObject* Part(engine::SceneObject* parent, const std::string& name, std::shared_ptr<engine::Mesh> mesh,
                          engine::Color color, engine::Vector3 at, engine::Vector3 scale = {1, 1, 1}) {
    auto* object = engine::CreateObject(name, parent);
    object->GetTransform().SetLocalPosition(at);
    object->GetTransform().SetLocalScale(scale);
    object->AddComponent<engine::MeshRenderer>(std::move(mesh), std::make_shared<engine::Material>(name, color));
    return object;
}

// A system that stays silent until something calls Play, then throws out count particles at once:
// looping and play on awake are off and the steady rate is zero. World space lets the sparks stay
// where they were born while the hand moves on.
engine::ParticleSystem* Burst(engine::SceneObject* parent, engine::Color color, int count, float speed) {
    auto* particles = parent->AddComponent<engine::ParticleSystem>();
    particles->main.loop = false;
    particles->main.playOnAwake = false;
    particles->main.duration = 0.2f;
    particles->main.startLifetime = engine::MinMaxValue{0.35f};
    particles->main.startSpeed = engine::MinMaxValue{speed};
    particles->main.startSize = engine::MinMaxValue{0.012f};
    particles->main.startColor = color;
    particles->main.simulationSpace = engine::SimulationSpace::World;
    particles->emission.rateOverTime = 0.0f;
    particles->emission.bursts.push_back({0.0f, count, 1, 0.01f});
    particles->shape.shape = engine::ParticleShape::Sphere;
    particles->shape.radius = 0.01f;
    return particles;
}

// A finger pivot turned about x: positive curls the finger down towards the item.
engine::Keyframe<engine::Quaternion> Curl(float time, float degrees) {
    return {time, engine::Quaternion::Euler(degrees, 0, 0)};
}

// Key times are fractions of the length, so one key list fits a clip of any duration. The callers
// give the first and last key the same angle, which closes the loop and also makes it harmless
// when a shifted finger gets both keys at the same time.
std::shared_ptr<engine::AnimationClip> FingerClip(const std::string& name, float length,
                                                  const std::vector<std::pair<float, float>>& keys, bool stagger,
                                                  bool events) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = name;
    clip->loop = true;
    clip->SetLength(length);
    for (int f = 0; f < kFingers; ++f) {
        engine::BoneCurve curve;
        curve.path = "Finger" + std::to_string(f);
        // Staggered fingers drum one after the other.
        const float shift = stagger ? length * static_cast<float>(f) / kFingers : 0.0f;
        for (const auto& [t, degrees] : keys) {
            // For Tap, 0.5 long, finger 1 is shifted by 0.125: its keys at 0, 0.25 and 0.5 land on
            // 0.125, 0.375 and 0.625, and the last wraps to 0.125. A key exactly at the length
            // stays there, so an unshifted finger keeps its closing key.
            float at = t * length + shift;
            while (at > length) at -= length;
            curve.rotation.push_back(Curl(at, degrees));
        }
        // Wrapping can put a later key before an earlier one, so the curve is brought back into
        // time order.
        std::sort(curve.rotation.begin(), curve.rotation.end(),
                  [](const auto& a, const auto& b) { return a.time < b.time; });
        clip->curves.push_back(std::move(curve));
        if (events) {
            // Halfway is where the callers' keys curl the finger furthest, the moment it lands. In
            // Tap the four fingers land at 0.25, 0.375, 0 and 0.125; finger 2 comes to exactly 0.5
            // and wraps to 0, unlike a key at that time.
            float hit = 0.5f * length + shift;
            while (hit >= length) hit -= length;
            // HandBehaviour::OnAnimationEvent compares this name and uses f as an index into
            // _fingerParticles; a different spelling would leave the landing without particles and
            // without FingerLanded.
            clip->events.push_back({hit, "PlayFingerParticle", f, 0.0f, ""});
        }
    }
    return clip;
}

}  // namespace

// State names must equal what HandAnimationName returns, since ChangeAnimation cross-fades by
// name. Idle has no events, so a resting hand gives off no finger particles, and Tap is the only
// state whose fingers move one after the other.
std::shared_ptr<engine::AnimatorController> HandAnimatorController() {
    auto controller = std::make_shared<engine::AnimatorController>();
    controller->name = "Hand";
    engine::AnimatorLayer layer;
    layer.defaultState = "Idle";
    auto state = [](const std::string& name, std::shared_ptr<engine::AnimationClip> clip) {
        engine::AnimatorState s;
        s.name = name;
        s.clip = std::move(clip);
        return s;
    };
    layer.states.push_back(state("Idle", FingerClip("Idle", 2.0f, {{0, 10}, {0.5f, 16}, {1, 10}}, false, false)));
    layer.states.push_back(state("Tap", FingerClip("Tap", 0.5f, {{0, -10}, {0.5f, 40}, {1, -10}}, true, true)));
    layer.states.push_back(
        state("SingleTap", FingerClip("SingleTap", 0.4f, {{0, 5}, {0.5f, 55}, {1, 5}}, false, true)));
    layer.states.push_back(state("Scratch", FingerClip("Scratch", 0.3f, {{0, 20}, {0.5f, 70}, {1, 20}}, false, true)));
    controller->layers.push_back(std::move(layer));
    return controller;
}

// The rest is a world position and has to be set before HandBehaviour::Initialize, which stores
// the current position as the place to return to. Both hands share one layout, mirrored in x.
HandBehaviour* BuildHandModel(engine::SceneObject* parent, HandType type, engine::Vector3 rest) {
    const bool left = type == HandType::Left;
    auto* root = engine::CreateObject(left ? "LeftHand" : "RightHand", parent);
    root->GetTransform().SetPosition(rest);
    Part(root, "Palm", engine::Mesh::Box(), kSkin, {0, 0, 0}, {0.085f, 0.025f, 0.09f});
    Part(root, "Wrist", engine::Mesh::Box(), kSkin, {0, 0.002f, -0.06f}, {0.06f, 0.022f, 0.04f});
    auto* hand = root->AddComponent<HandBehaviour>();
    for (int f = 0; f < kFingers; ++f) {
        auto* pivot = engine::CreateObject("Finger" + std::to_string(f), root);
        const float x = -0.03f + 0.02f * static_cast<float>(f);
        // For the right hand x runs -0.03, -0.01, 0.01, 0.03, and the left hand negates it, so
        // finger 0 lies next to the thumb on both.
        pivot->GetTransform().SetLocalPosition({left ? -x : x, 0, 0.045f});
        const float length = f == 0 || f == 3 ? 0.05f : 0.06f;
        // Moved forward by half its length, so the bone reaches out from the pivot and a turn of
        // the pivot swings it like a knuckle.
        Part(pivot, "Bone", engine::Mesh::Box(), kSkin, {0, 0, length * 0.5f}, {0.016f, 0.015f, length});
        auto* tip = engine::CreateObject("Tip", pivot);
        tip->GetTransform().SetLocalPosition({0, -0.005f, 0.06f});
        // Pushed in finger order, because the clip events address this list by finger number.
        hand->_fingerParticles.push_back(Burst(tip, engine::Color{1, 0.95f, 0.8f, 1}, 6, 0.25f));
    }
    auto* thumb = Part(root, "Thumb", engine::Mesh::Box(), kSkin, {left ? 0.05f : -0.05f, -0.004f, 0.01f},
                       {0.018f, 0.016f, 0.05f});
    thumb->GetTransform().SetLocalRotation(engine::Quaternion::Euler(0, left ? -35.0f : 35.0f, 0));
    // On the same object as HandBehaviour, whose Initialize looks for the animator there. The
    // curve paths are relative to this object, so the pivots must stay its direct children.
    auto* animator = root->AddComponent<engine::Animator>();
    animator->SetController(HandAnimatorController());
    return hand;
}

// Mind the order of the arguments: the right hand's rest comes before the left's. The object is
// switched on only once both hands are in the dictionary.
HandsController* BuildHands(engine::SceneObject* parent, engine::Vector3 rightRest, engine::Vector3 leftRest) {
    auto* object = engine::CreateObject("HandsController", parent);
    object->SetActive(false);
    auto* controller = object->AddComponent<HandsController>();
    controller->_hands.m_dict.Add(HandType::Right, BuildHandModel(object, HandType::Right, rightRest));
    controller->_hands.m_dict.Add(HandType::Left, BuildHandModel(object, HandType::Left, leftRest));
    object->SetActive(true);
    return controller;
}

std::shared_ptr<engine::Mesh> TongueMesh() {
    // Tip at the origin, the body running back along -z: rounded at the tip, flat and a little wider
    // towards the root, with a shallow groove down the middle of its upper side. Shared vertices give
    // it smooth shading.
    constexpr int kRings = 12;
    constexpr int kAround = 20;
    constexpr float kLength = 0.15f;
    constexpr float kWidth = 0.066f;
    constexpr float kThickness = 0.02f;
    constexpr float kPi = 3.14159265f;
    std::vector<engine::Vector3> vertices{{0, 0, 0}};
    // Rings run from near the tip to the root. The first, at s = 1/12, has round = 0.40 and a half
    // width of about 0.013; the last, at s = 1, has round = 1 and about 0.030. Ring 0 would shrink
    // to a point, which the single tip vertex already supplies.
    for (int i = 1; i <= kRings; ++i) {
        const float s = static_cast<float>(i) / kRings;
        const float round = std::sqrt(s * (2.0f - s));
        const float half = 0.5f * kWidth * round * (1.0f - 0.08f * s);
        const float thick = 0.5f * kThickness * (0.55f + 0.45f * round);
        // The tip curls a little up towards what it licks.
        const float lift = 0.25f * kThickness * (1.0f - s) * (1.0f - s);
        for (int j = 0; j < kAround; ++j) {
            const float a = 2.0f * kPi * static_cast<float>(j) / kAround;
            const float c = std::cos(a), sn = std::sin(a);
            float y = thick * sn;
            // Presses in the upper side only. In the middle, where c is 0, the height drops to 55
            // percent, at the root from 0.01 to 0.0055; at c = 0.5 less than 1 percent is lost, so
            // the edges keep their shape.
            if (sn > 0.0f) y *= 1.0f - 0.45f * std::exp(-(c * c) / 0.06f);
            vertices.push_back({half * c, y + lift, -kLength * s});
        }
    }
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({0, 0, -kLength});
    // Vertex 0 is the tip, so ring 1 starts at 1 and ring 2 at 21. The modulo joins each ring's
    // end to its start: at(1, 20) is vertex 1 again.
    const auto at = [](int ring, int j) {
        return static_cast<std::uint32_t>(1 + (ring - 1) * kAround + ((j % kAround) + kAround) % kAround);
    };
    std::vector<std::uint32_t> indices;
    for (int j = 0; j < kAround; ++j) {
        // The fan at the tip takes j + 1 before j and the one at the root j before j + 1, because
        // the two ends face opposite ways and all triangles must keep one winding as seen from
        // outside.
        indices.insert(indices.end(), {0u, at(1, j + 1), at(1, j)});
        for (int i = 1; i < kRings; ++i)
            indices.insert(indices.end(),
                           {at(i, j), at(i, j + 1), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        indices.insert(indices.end(), {base, at(kRings, j), at(kRings, j + 1)});
    }
    auto mesh = engine::Mesh::Create(std::move(vertices), std::move(indices));
    if (mesh) mesh->SetName("Tongue");
    return mesh;
}

TongueController* BuildTongue(engine::SceneObject* parent, engine::Vector3 rest) {
    auto* object = engine::CreateObject("TongueController", parent);
    object->SetActive(false);
    auto* root = engine::CreateObject("Tongue", object);
    root->GetTransform().SetPosition(rest);
    auto* model = engine::CreateObject("Model", root);
    Part(model, "Blade", TongueMesh(), kTongue, {0, 0, 0});
    auto* tongue = root->AddComponent<TongueBehaviour>();
    tongue->_model = model;
    auto* splashObject = engine::CreateObject("Splash", root);
    // Reuses the spark settings but turns them into a steady spray: the zero-sized burst is
    // dropped and 30 particles a second come out in a loop. Play on awake stays off, so it still
    // waits to be started.
    auto* splash = Burst(splashObject, engine::Color{0.8f, 0.9f, 1, 0.8f}, 0, 0.3f);
    splash->main.loop = true;
    splash->main.duration = 1.0f;
    splash->emission.bursts.clear();
    splash->emission.rateOverTime = 30.0f;
    tongue->_splashParticle = splash;
    auto* controller = object->AddComponent<TongueController>();
    controller->_tongue = tongue;
    object->SetActive(true);
    return controller;
}

namespace {
engine::SceneObject* UiBox(const std::string& name, engine::SceneObject* parent, engine::Vector2 at,
                           engine::Vector2 size) {
    auto* object = engine::CreateObject(name, parent);
    auto* rect = object->AddComponent<engine::RectTransform>();
    rect->anchoredPosition = at;
    rect->sizeDelta = size;
    return object;
}

// T has to be a tutorial component with HandImage and Text. The finished picture is left inactive.
template <class T>
T* Picture(engine::SceneObject* root, const std::string& name) {
    auto* object = engine::CreateObject(name, root);
    object->AddComponent<engine::RectTransform>()->Stretch();
    auto* tutorial = object->AddComponent<T>();
    // The fingertip at the top of the hand's box points at the spot the hint is about.
    auto* hand = UiBox("Hand", object, {0, -120}, {70, 90});
    // The hand's box is 90 high, so 45 above its middle is the top edge, where the drawing's
    // fingertip goes. Being a child of the box, the drawing follows whatever moves HandImage.
    BuildPointingHand(hand, "Picture", {0, 45}, 1.0f);
    tutorial->HandImage = hand;
    // A dark band under the caption keeps white text readable over light props and plates.
    auto* band = UiBox("CaptionBand", object, {0, -200}, {380, 54})->AddComponent<engine::Image>();
    band->color = engine::Color{0.12f, 0.09f, 0.17f, 0.6f};
    // Neither band nor caption takes raycasts, so a press on them can reach what lies beneath.
    band->raycastTarget = false;
    auto* caption = UiBox("Caption", object, {0, -200}, {540, 50})->AddComponent<engine::Text>();
    caption->fontSize = 30.0f;
    caption->alignment = engine::TextAnchor::MiddleCenter;
    caption->raycastTarget = false;
    tutorial->Text = caption;
    object->SetActive(false);
    return tutorial;
}
}  // namespace

engine::SceneObject* BuildPointingHand(engine::SceneObject* parent, const std::string& name, engine::Vector2 tip,
                                       float scale) {
    namespace Shapes = engine::UiShapes;
    auto* picture = UiBox(name, parent, tip, {1, 1});
    const auto at = [scale](float x, float y) { return engine::Vector2{x * scale, y * scale}; };
    const auto box = [&](float x0, float y0, float x1, float y1) {
        return engine::Rect::MinMax(x0 * scale, y0 * scale, x1 * scale, y1 * scale);
    };
    // Drawn pointing up from the tip at (0, 0): the index finger, the palm with the other fingers
    // folded over it, the thumb to the side and a sleeve cuff.
    const auto finger = Shapes::Capsule(at(0, -8.5f), at(0, -44), 8.5f * scale);
    const auto palm = Shapes::RoundedRect(box(-10, -78, 34, -36), 11 * scale);
    const auto thumb = Shapes::Capsule(at(-6, -64), at(-20, -48), 7.5f * scale);
    const auto cuff = Shapes::RoundedRect(box(-8, -95, 32, -76), 4 * scale);
    const std::vector<std::vector<engine::Vector2>> knuckles = {Shapes::Circle(at(9, -40), 8.5f * scale),
                                                                Shapes::Circle(at(19, -43), 8 * scale),
                                                                Shapes::Circle(at(28.5f, -47), 7 * scale)};
    const engine::Color ink{0.22f, 0.14f, 0.16f, 1};
    const engine::Color crease{0.78f, 0.55f, 0.45f, 1};
    const engine::Color sleeve{0.32f, 0.45f, 0.68f, 1};
    // At scale 1 the border is 3; at 0.4 it would be 1.2 and is held at 1.5, so small hands keep a
    // visible outline.
    const float border = std::max(1.5f, 3.0f * scale);
    // All outlines go down before any fill. Drawn piece by piece, the border of one would cut
    // across its neighbour; this way only the outer silhouette stays dark.
    for (const auto* piece : {&cuff, &palm, &thumb, &finger})
        Shapes::Add(picture, "Outline", Shapes::Grow(*piece, border), ink);
    for (const auto& knuckle : knuckles) Shapes::Add(picture, "Outline", Shapes::Grow(knuckle, border), ink);
    Shapes::Add(picture, "Cuff", cuff, sleeve);
    Shapes::Add(picture, "Palm", palm, kSkin);
    Shapes::Add(picture, "Thumb", thumb, kSkin);
    Shapes::Add(picture, "Finger", finger, kSkin);
    // Each folded finger with a soft crease, so they read as fingers and not as one lump.
    for (const auto& knuckle : knuckles) {
        Shapes::Add(picture, "Crease", Shapes::Grow(knuckle, 0.8f * border), crease);
        Shapes::Add(picture, "Knuckle", knuckle, kSkin);
    }
    Shapes::Add(picture, "Nail", Shapes::Ellipse(at(0, -10), {4.5f * scale, 5.5f * scale}),
                engine::Color{0.98f, 0.85f, 0.8f, 1});
    return picture;
}

InputController* BuildInputCatcher(engine::SceneObject* uiParent) {
    auto* catcher = engine::CreateObject("InputCatcher", uiParent);
    catcher->AddComponent<engine::RectTransform>()->Stretch();
    auto* image = catcher->AddComponent<engine::Image>();
    // Invisible, yet still an image for pointers to hit over the whole stretched area.
    image->color = engine::Color{0, 0, 0, 0};
    auto* input = catcher->AddComponent<InputController>();
    input->_raycastCatcher = image;
    return input;
}

TutorialController* BuildTutorials(engine::SceneObject* uiParent) {
    auto* root = engine::CreateObject("Tutorials", uiParent);
    root->AddComponent<engine::RectTransform>()->Stretch();
    // Over the screens: a tutorial points at what the player is to do next.
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 50;
    // A canvas nested under another one follows its parent's order unless it overrides it; without
    // this the 50 would have no effect.
    canvas->overrideSorting = true;
    auto* controller = root->AddComponent<TutorialController>();
    auto* tap = Picture<TapTutorial>(root, "TapTutorial");
    auto* drag = Picture<DragTutorial>(root, "DragTutorial");
    // Three invisible points at x -120, 0 and 120, level with the hand's starting height.
    for (int i = 0; i < 3; ++i)
        drag->_pathTransforms.push_back(
            UiBox("Path" + std::to_string(i), &drag->Owner(), {-120.0f + 120 * i, -120}, {1, 1}));
    auto* hold = Picture<HoldTutorial>(root, "HoldTutorial");
    auto* marker = UiBox("HoldPoint", &hold->Owner(), {0, -150}, {40, 40});
    auto* markerImage = marker->AddComponent<engine::Image>();
    markerImage->color = engine::Color{1, 1, 1, 0.5f};
    markerImage->raycastTarget = false;
    hold->holdPoint = marker;
    controller->_tutorialDictionary.m_dict.Add(TutorialType::Tap, tap);
    controller->_tutorialDictionary.m_dict.Add(TutorialType::Drag, drag);
    controller->_tutorialDictionary.m_dict.Add(TutorialType::Hold, hold);
    return controller;
}

}  // namespace Hushvale
