/*
 * Builds the scene in two halves that do not depend on each other: BuildFixedWorld sets the sky,
 * camera, sun, meshes and sparks, and BuildFixedUi makes the canvas and what lies on it. Element
 * and Prop are the small builders both halves rest on, and tests with scenes of their own use them
 * too. The returned pointers only point at what was created and nothing here deletes it, so a
 * caller that wants the scene anew unloads the old objects first. Positions, colours and the
 * particle seed are constants that the reference picture and several pixel checks depend on.
 */
#pragma once
// The fixed scene of the picture tests: a lit box, a sphere with emission, a particle burst, and a UI
// panel holding an image filled to 0.5, a text and a button, all engine components, drawn through
// the renderer's gathering of the scene.
#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/ui.hpp"
#include "render/scene_view.hpp"

namespace testing_support {

// Pointers to the parts that tests probe, null until BuildFixedUi fills them. They own nothing and
// must not be used after the scene is unloaded.
struct FixedUi {
    engine::SceneObject* canvas = nullptr;
    engine::Image* fill = nullptr;
    engine::Text* text = nullptr;
    engine::Button* button = nullptr;
};

// Both anchors sit at one point, so size is the element's whole size and position is counted from
// that point of the parent. With anchor {1, 1}, position {-20, -20} and size {40, 40} the element
// fills the parent's top right 40 by 40 units.
inline engine::RectTransform* Element(engine::SceneObject* parent, const char* name, engine::Vector2 anchor,
                                      engine::Vector2 position, engine::Vector2 size) {
    auto* o = engine::CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
}

inline FixedUi BuildFixedUi() {
    FixedUi ui;
    ui.canvas = engine::CreateObject("Canvas");
    ui.canvas->AddComponent<engine::Canvas>();
    ui.canvas->AddComponent<engine::RectTransform>()->Stretch();

    // Anchored at the bottom right: 240 wide around -130, it spans 250 to 10 units from the right
    // edge.
    auto* panel = Element(ui.canvas, "Panel", {1, 0}, {-130, 110}, {240, 200});
    panel->Owner().AddComponent<engine::Image>()->color = {0.12f, 0.14f, 0.22f, 0.85f};

    auto* track = Element(&panel->Owner(), "Track", {0.5f, 1}, {0, -30}, {200, 24});
    track->Owner().AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.36f, 1};
    // As large as its track, so the unfilled half uncovers the track's colour.
    auto* fill = Element(&track->Owner(), "Fill", {0.5f, 0.5f}, {0, 0}, {200, 24});
    ui.fill = fill->Owner().AddComponent<engine::Image>();
    ui.fill->color = {0.98f, 0.62f, 0.2f, 1};
    ui.fill->type = engine::ImageType::Filled;
    ui.fill->fillMethod = engine::FillMethod::Horizontal;
    ui.fill->SetFillAmount(0.5f);

    auto* label = Element(&panel->Owner(), "Label", {0.5f, 0.5f}, {0, 8}, {210, 50});
    ui.text = label->Owner().AddComponent<engine::Text>();
    ui.text->text = "Followers <b>1,204</b>\n<color=#ffd24a>+12</color> today";
    ui.text->fontSize = 18;
    ui.text->alignment = engine::TextAnchor::MiddleCenter;

    auto* buttonRt = Element(&panel->Owner(), "Button", {0.5f, 0}, {0, 36}, {160, 44});
    auto* buttonImage = buttonRt->Owner().AddComponent<engine::Image>();
    buttonImage->color = {0.25f, 0.7f, 0.45f, 1};
    ui.button = buttonRt->Owner().AddComponent<engine::Button>();
    auto* caption = Element(&buttonRt->Owner(), "Caption", {0.5f, 0.5f}, {0, 0}, {160, 44});
    auto* captionText = caption->Owner().AddComponent<engine::Text>();
    captionText->text = "Collect";
    captionText->fontSize = 20;
    captionText->alignment = engine::TextAnchor::MiddleCenter;
    // The caption covers the whole button, so it stays out of hit tests and leaves the pointer to
    // the button's image.
    captionText->raycastTarget = false;
    return ui;
}

inline constexpr engine::Vector3 kSpherePosition{0.4f, 0.7f, 0.3f};

inline engine::MeshRenderer* Prop(const char* name, std::shared_ptr<engine::Mesh> mesh, engine::Vector3 position,
                                  engine::Color colour) {
    auto* o = engine::CreateObject(name);
    o->GetTransform().SetPosition(position);
    // Each call makes its own material, so a change through SharedMaterial reaches this prop
    // alone.
    return o->AddComponent<engine::MeshRenderer>(std::move(mesh), std::make_shared<engine::Material>(name, colour));
}

// A burst of sparks over the sphere: one particle pass, seeded, so it is the same every run.
inline engine::ParticleSystem* AddBurst() {
    auto* o = engine::CreateObject("Sparks");
    o->GetTransform().SetPosition({kSpherePosition.x, 2.0f, kSpherePosition.z});
    auto* sparks = o->AddComponent<engine::ParticleSystem>();
    sparks->SetRandomSeed(7);
    sparks->main.loop = false;
    sparks->main.startLifetime = 3.0f;
    sparks->main.startSpeed = {1.5f, 3.0f};
    sparks->main.startSize = {0.12f, 0.24f};
    sparks->main.startColor = {1.0f, 0.78f, 0.35f, 0.9f};
    // With no steady rate the one burst is the only source. Its 48 particles live 3 s, so they are
    // all still there when a test counts them after 0.4 s.
    sparks->emission.rateOverTime = 0;
    sparks->emission.bursts.push_back({0.0f, 48});
    sparks->shape.shape = engine::ParticleShape::Sphere;
    sparks->shape.radius = 0.2f;
    return sparks;
}

inline engine::Camera* BuildFixedWorld() {
    engine::RenderWorld::SetSkybox(engine::SkyMaterial::Make({0.55f, 0.72f, 0.92f, 1}, {0.93f, 0.86f, 0.80f, 1}));
    auto* camObject = engine::CreateObject("Main Camera");
    camObject->SetTag(engine::Camera::kMainCameraTag);
    camObject->GetTransform().SetPosition({0, 1.6f, -5});
    camObject->GetTransform().SetEulerAngles({12, 0, 0});
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->SetFieldOfView(55);

    auto* sun = engine::CreateObject("Sun");
    sun->GetTransform().SetEulerAngles({50, -30, 0});
    sun->AddComponent<engine::Light>()->color = {1, 0.97f, 0.92f, 1};

    // The ground is 0.1 thick around y = -0.05, so its top is at 0, where the box (1.4 high) and
    // the sphere (radius 0.7) rest with their centres at 0.7.
    Prop("Ground", engine::Mesh::Box({12, 0.1f, 12}), {0, -0.05f, 0}, {0.55f, 0.6f, 0.5f, 1});
    auto* box = Prop("Box", engine::Mesh::Box({1.4f, 1.4f, 1.4f}), {-1.7f, 0.7f, 0.8f}, {0.85f, 0.35f, 0.3f, 1});
    box->GetTransform().SetEulerAngles({0, 35, 0});
    auto* sphere = Prop("Sphere", engine::Mesh::Sphere(0.7f, 32, 16), kSpherePosition, {0.2f, 0.25f, 0.5f, 1});
    sphere->SharedMaterial()->SetColor("_EmissionColor", {0.2f, 0.45f, 0.9f, 1});
    sphere->SharedMaterial()->EnableKeyword("_EMISSION");
    AddBurst();
    return cam;
}

}  // namespace testing_support
