#include "game/actions/action_models.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/animation.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

namespace {

const engine::Color kSkin{0.93f, 0.72f, 0.6f, 1};
const engine::Color kTongue{0.86f, 0.36f, 0.42f, 1};
constexpr int kFingers = 4;

engine::SceneObject* Part(engine::SceneObject* parent, const std::string& name, std::shared_ptr<engine::Mesh> mesh,
                          engine::Color color, engine::Vector3 at, engine::Vector3 scale = {1, 1, 1}) {
    auto* object = engine::CreateObject(name, parent);
    object->GetTransform().SetLocalPosition(at);
    object->GetTransform().SetLocalScale(scale);
    object->AddComponent<engine::MeshRenderer>(std::move(mesh), std::make_shared<engine::Material>(name, color));
    return object;
}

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
            float at = t * length + shift;
            while (at > length) at -= length;
            curve.rotation.push_back(Curl(at, degrees));
        }
        std::sort(curve.rotation.begin(), curve.rotation.end(),
                  [](const auto& a, const auto& b) { return a.time < b.time; });
        clip->curves.push_back(std::move(curve));
        if (events) {
            float hit = 0.5f * length + shift;
            while (hit >= length) hit -= length;
            clip->events.push_back({hit, "PlayFingerParticle", f, 0.0f, ""});
        }
    }
    return clip;
}

}  // namespace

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
        pivot->GetTransform().SetLocalPosition({left ? -x : x, 0, 0.045f});
        const float length = f == 0 || f == 3 ? 0.05f : 0.06f;
        Part(pivot, "Bone", engine::Mesh::Box(), kSkin, {0, 0, length * 0.5f}, {0.016f, 0.015f, length});
        auto* tip = engine::CreateObject("Tip", pivot);
        tip->GetTransform().SetLocalPosition({0, -0.005f, 0.06f});
        hand->_fingerParticles.push_back(Burst(tip, engine::Color{1, 0.95f, 0.8f, 1}, 6, 0.25f));
    }
    auto* thumb = Part(root, "Thumb", engine::Mesh::Box(), kSkin, {left ? 0.05f : -0.05f, -0.004f, 0.01f},
                       {0.018f, 0.016f, 0.05f});
    thumb->GetTransform().SetLocalRotation(engine::Quaternion::Euler(0, left ? -35.0f : 35.0f, 0));
    auto* animator = root->AddComponent<engine::Animator>();
    animator->SetController(HandAnimatorController());
    return hand;
}

HandsController* BuildHands(engine::SceneObject* parent, engine::Vector3 rightRest, engine::Vector3 leftRest) {
    auto* object = engine::CreateObject("HandsController", parent);
    object->SetActive(false);
    auto* controller = object->AddComponent<HandsController>();
    controller->_hands.m_dict.Add(HandType::Right, BuildHandModel(object, HandType::Right, rightRest));
    controller->_hands.m_dict.Add(HandType::Left, BuildHandModel(object, HandType::Left, leftRest));
    object->SetActive(true);
    return controller;
}

TongueController* BuildTongue(engine::SceneObject* parent, engine::Vector3 rest) {
    auto* object = engine::CreateObject("TongueController", parent);
    object->SetActive(false);
    auto* root = engine::CreateObject("Tongue", object);
    root->GetTransform().SetPosition(rest);
    Part(root, "Blade", engine::Mesh::Sphere(0.5f), kTongue, {0, 0, 0}, {0.07f, 0.03f, 0.16f});
    auto* tongue = root->AddComponent<TongueBehaviour>();
    auto* splashObject = engine::CreateObject("Splash", root);
    splashObject->GetTransform().SetLocalPosition({0, 0, 0.08f});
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

template <class T>
T* Picture(engine::SceneObject* root, const std::string& name) {
    auto* object = engine::CreateObject(name, root);
    object->AddComponent<engine::RectTransform>()->Stretch();
    auto* tutorial = object->AddComponent<T>();
    auto* hand = UiBox("Hand", object, {0, -120}, {70, 90});
    auto* image = hand->AddComponent<engine::Image>();
    image->color = engine::Color{kSkin.r, kSkin.g, kSkin.b, 0.9f};
    image->raycastTarget = false;
    tutorial->HandImage = hand;
    // A dark band under the caption keeps white text readable over light props and plates.
    auto* band = UiBox("CaptionBand", object, {0, -200}, {380, 54})->AddComponent<engine::Image>();
    band->color = engine::Color{0.12f, 0.09f, 0.17f, 0.6f};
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

InputController* BuildInputCatcher(engine::SceneObject* uiParent) {
    auto* catcher = engine::CreateObject("InputCatcher", uiParent);
    catcher->AddComponent<engine::RectTransform>()->Stretch();
    auto* image = catcher->AddComponent<engine::Image>();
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
    canvas->overrideSorting = true;
    auto* controller = root->AddComponent<TutorialController>();
    auto* tap = Picture<TapTutorial>(root, "TapTutorial");
    auto* drag = Picture<DragTutorial>(root, "DragTutorial");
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
