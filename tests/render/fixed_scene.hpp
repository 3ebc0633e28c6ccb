#pragma once
// The fixed scene of the picture tests: a lit box, a sphere with emission, a particle burst, and a UI
// panel holding an image filled to 0.5, a text and a button.
#include <cmath>
#include <numbers>

#include "engine/application.hpp"
#include "engine/ui.hpp"
#include "render/scene_view.hpp"

namespace testing_support {

struct FixedUi {
    engine::SceneObject* canvas = nullptr;
    engine::Image* fill = nullptr;
    engine::Text* text = nullptr;
    engine::Button* button = nullptr;
};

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

    auto* panel = Element(ui.canvas, "Panel", {1, 0}, {-130, 110}, {240, 200});
    panel->Owner().AddComponent<engine::Image>()->color = {0.12f, 0.14f, 0.22f, 0.85f};

    auto* track = Element(&panel->Owner(), "Track", {0.5f, 1}, {0, -30}, {200, 24});
    track->Owner().AddComponent<engine::Image>()->color = {0.3f, 0.3f, 0.36f, 1};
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
    captionText->raycastTarget = false;
    return ui;
}

inline constexpr engine::Vector3 kSpherePosition{0.4f, 0.7f, 0.3f};

// The 3D part, as the renderer's scene data.
inline render::SceneView FixedWorld() {
    render::SceneView v;
    render::CameraDraw cam;
    cam.position = {0, 1.6f, -5};
    cam.rotation = engine::Quaternion::Euler(12, 0, 0);
    cam.fieldOfView = 55;
    v.cameras.push_back(cam);

    static const auto box = render::MakeBox({1.4f, 1.4f, 1.4f});
    static const auto sphere = render::MakeSphere(0.7f, 32, 16);
    static const auto ground = render::MakeBox({12, 0.1f, 12});
    render::MeshDraw g;
    g.geometry = ground;
    g.model = render::Trs({0, -0.05f, 0}, engine::Quaternion::identity(), engine::Vector3::one());
    g.albedo = {0.55f, 0.6f, 0.5f, 1};
    v.meshes.push_back(g);
    render::MeshDraw b;
    b.geometry = box;
    b.model = render::Trs({-1.7f, 0.7f, 0.8f}, engine::Quaternion::Euler(0, 35, 0), engine::Vector3::one());
    b.albedo = {0.85f, 0.35f, 0.3f, 1};
    v.meshes.push_back(b);
    render::MeshDraw s;
    s.geometry = sphere;
    s.model = render::Trs(kSpherePosition, engine::Quaternion::identity(), engine::Vector3::one());
    s.albedo = {0.2f, 0.25f, 0.5f, 1};
    s.emission = {0.2f, 0.45f, 0.9f, 1};
    v.meshes.push_back(s);

    // A burst: two rings of particles fanning out above the sphere.
    for (int i = 0; i < 36; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 36.0f;
        const float r = i % 2 == 0 ? 0.9f : 0.6f;
        render::ParticleDraw p;
        p.position = {kSpherePosition.x + r * std::cos(a), 2.0f + r * std::sin(a), kSpherePosition.z};
        p.size = i % 2 == 0 ? 0.22f : 0.16f;
        p.color = {1.0f, 0.85f - 0.3f * static_cast<float>(i % 3) / 2.0f, 0.35f, 0.9f};
        v.particles.push_back(p);
    }
    return v;
}

}  // namespace testing_support
