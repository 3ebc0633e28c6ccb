// The scene's light on a display: which side of a shape faces the light, whatever its placement.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/camera.hpp"
#include "engine/looks.hpp"
#include "engine/material.hpp"
#include "engine/mesh_renderer.hpp"
#include "render/image.hpp"
#include "support/window_fixture.hpp"

namespace {

using engine::Quaternion;
using engine::Rgb24;
using engine::Vector3;
using testing_support::WindowTest;

int Brightness(Rgb24 c) { return c.r + c.g + c.b; }

class LightingTest : public WindowTest {
protected:
    engine::Camera* Stage(Vector3 lightEuler) {
        auto* camObject = engine::CreateObject("Main Camera");
        camObject->GetTransform().SetPosition({0, 0, -6});
        auto* cam = camObject->AddComponent<engine::Camera>();
        cam->SetFieldOfView(40);
        cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
        cam->SetBackgroundColor({0, 0, 0, 1});
        auto* sun = engine::CreateObject("Sun");
        sun->GetTransform().SetEulerAngles(lightEuler);
        sun->AddComponent<engine::Light>();
        return cam;
    }
    engine::SceneObject* Shape(std::shared_ptr<engine::Mesh> mesh, Vector3 at, Quaternion rotation) {
        auto* o = engine::CreateObject("Shape");
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetRotation(rotation);
        o->AddComponent<engine::MeshRenderer>(
            std::move(mesh), std::make_shared<engine::Material>("grey", engine::Color{0.7f, 0.7f, 0.7f, 1}));
        return o;
    }
    Rgb24 At(const engine::Texture2D& shot, engine::Camera* cam, Vector3 world) {
        const Vector3 p = cam->WorldToScreenPoint(world);
        return shot.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

// Light from straight above: the top of each shape is brighter than its bottom, upright or turned on its side
// (capsules, a sphere, a cylinder), each turned another way.
TEST_F(LightingTest, TheSideFacingTheLightIsTheBrightOneWhateverTheTurn) {
    engine::Camera* cam = Stage({90, 0, 0});
    struct Case {
        const char* name;
        std::shared_ptr<engine::Mesh> mesh;
        Vector3 at;
        Quaternion rotation;
        float halfHeight;  // from the centre to the top, once turned
    };
    // In a row, so that none shadows another.
    const Case cases[] = {
        {"upright capsule", engine::Mesh::Capsule(0.3f, 1.2f, 16, 8), {-2.8f, 0, 0}, Quaternion::identity(), 0.6f},
        {"capsule on its side",
         engine::Mesh::Capsule(0.3f, 1.2f, 16, 8),
         {-1.3f, 0, 0},
         Quaternion::Euler(0, 0, 90),
         0.3f},
        {"capsule leaning", engine::Mesh::Capsule(0.3f, 1.2f, 16, 8), {0.2f, 0, 0}, Quaternion::Euler(0, 30, 60), 0.3f},
        {"sphere on its side", engine::Mesh::Sphere(0.4f, 24, 16), {1.5f, 0, 0}, Quaternion::Euler(0, 0, 90), 0.4f},
        {"cylinder on its side",
         engine::Mesh::Cylinder(0.3f, 0.6f, 16),
         {2.7f, 0, 0},
         Quaternion::Euler(0, 40, 90),
         0.3f},
    };
    for (const Case& c : cases) Shape(c.mesh, c.at, c.rotation);
    Frames(2);
    const engine::Texture2D shot = Shot("lit_from_above.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float inset = c.halfHeight * 0.85f;
        const Rgb24 top = At(shot, cam, c.at + Vector3{0, inset, 0});
        const Rgb24 bottom = At(shot, cam, c.at + Vector3{0, -inset, 0});
        EXPECT_GT(Brightness(top), Brightness(bottom) + 60)
            << "top " << int(top.r) << "," << int(top.g) << "," << int(top.b) << " bottom " << int(bottom.r) << ","
            << int(bottom.g) << "," << int(bottom.b);
    }
}

// Pixels whose step to their right-hand neighbour is sharp, along the rows from y0 to y1.
int SharpSteps(const engine::Texture2D& shot, int y0, int y1, int x0, int x1, int threshold) {
    int steps = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x + 1 < x1; ++x) {
            const Rgb24 a = shot.GetPixel(x, y), b = shot.GetPixel(x + 1, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > threshold) ++steps;
        }
    return steps;
}

// Each look, switched off and on with the others on, changes the picture where it should: a box's shadow on
// the ground, a point light's pool, a low-poly sphere's facets, the scene's stair-stepped edges, and with
// gamma the lit ground while what only the ambient light reaches keeps its colour.
TEST_F(LightingTest, EachLookChangesThePictureWhereItShould) {
    auto* camObject = engine::CreateObject("Main Camera");
    camObject->GetTransform().SetPosition({0, 2.5f, -6});
    camObject->GetTransform().SetEulerAngles({20, 0, 0});
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->SetFieldOfView(50);
    auto* sun = engine::CreateObject("Sun");
    sun->GetTransform().SetEulerAngles({70, 20, 0});
    sun->AddComponent<engine::Light>();
    auto* lamp = engine::CreateObject("Lamp");
    lamp->GetTransform().SetPosition({2.0f, 0.6f, -0.5f});
    auto* point = lamp->AddComponent<engine::Light>();
    point->type = engine::LightType::Point;
    point->color = {1, 0.8f, 0.5f, 1};
    point->intensity = 2;
    point->range = 2;
    Shape(engine::Mesh::Box({10, 0.1f, 10}), {0, -0.05f, 0}, Quaternion::identity());
    const Vector3 boxAt{-1.8f, 1.2f, 0};
    Shape(engine::Mesh::Box({0.8f, 0.8f, 0.8f}), boxAt, Quaternion::Euler(0, 30, 0));
    const Vector3 sphereAt{0, 0.9f, 0.5f};
    Shape(engine::Mesh::Sphere(0.7f, 10, 7), sphereAt, Quaternion::identity());
    // Where the box's shadow falls on the ground, and a spot of the ground that only the key light reaches.
    const Vector3 light = sun->GetTransform().Forward();
    const Vector3 shadowAt = boxAt + light * (-boxAt.y / light.y);
    const Vector3 openGround{-0.2f, 0, -1.8f};
    const Vector3 poolAt{2.0f, 0, -0.5f};

    auto& looks = app->Service<engine::Looks>();
    auto shoot = [&](engine::Look look, bool on) {
        looks.Override(look, on);
        Frames(2);
        return Shot(std::string("look_") + (on ? "on_" : "off_") + std::to_string(static_cast<int>(look)) + ".png");
    };
    const Vector3 sphereScreen = cam->WorldToScreenPoint(sphereAt);
    const int sy = static_cast<int>(sphereScreen.y), sx = static_cast<int>(sphereScreen.x);
    struct Case {
        engine::Look look;
        std::function<int(const engine::Texture2D&)> measure;
        int change;  // on minus off: at least this much (or at most, when negative)
    };
    const Case cases[] = {
        {engine::Look::Shadows, [&](const auto& shot) { return Brightness(At(shot, cam, shadowAt)); }, -60},
        {engine::Look::PointLights, [&](const auto& shot) { return Brightness(At(shot, cam, poolAt)); }, 60},
        {engine::Look::SmoothNormals,
         [&](const auto& shot) { return SharpSteps(shot, sy - 30, sy + 30, sx - 30, sx + 30, 6); }, -20},
        {engine::Look::AntiAliasing,
         [&](const auto& shot) { return SharpSteps(shot, 0, shot.Height(), 0, shot.Width(), 150); }, -40},
        {engine::Look::Gamma, [&](const auto& shot) { return Brightness(At(shot, cam, openGround)); }, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::LookName(c.look)));
        const int off = c.measure(shoot(c.look, false));
        const int on = c.measure(shoot(c.look, true));
        if (c.change < 0) EXPECT_LE(on - off, c.change) << "off " << off << " on " << on;
        else EXPECT_GE(on - off, c.change) << "off " << off << " on " << on;
        if (c.look == engine::Look::Gamma) {
            // The ambient light alone: the colour as designed, gamma or not.
            const int shadowOff = Brightness(At(shoot(c.look, false), cam, shadowAt));
            const int shadowOn = Brightness(At(shoot(c.look, true), cam, shadowAt));
            EXPECT_NEAR(shadowOn, shadowOff, 9);
        }
    }
}

}  // namespace
