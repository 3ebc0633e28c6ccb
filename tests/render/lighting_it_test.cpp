// The scene's light on a display: which side of a shape faces the light, whatever its placement.
#include <algorithm>
#include <cstdlib>

#include "engine/camera.hpp"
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
    const Case cases[] = {
        {"upright capsule", engine::Mesh::Capsule(0.3f, 1.2f, 16, 8), {-1.6f, 0.4f, 0}, Quaternion::identity(), 0.6f},
        {"capsule on its side",
         engine::Mesh::Capsule(0.3f, 1.2f, 16, 8),
         {0, 0.8f, 0},
         Quaternion::Euler(0, 0, 90),
         0.3f},
        {"capsule leaning",
         engine::Mesh::Capsule(0.3f, 1.2f, 16, 8),
         {1.6f, 0.4f, 0},
         Quaternion::Euler(0, 30, 60),
         0.3f},
        {"sphere on its side", engine::Mesh::Sphere(0.4f, 24, 16), {0, -0.9f, 0}, Quaternion::Euler(0, 0, 90), 0.4f},
        {"cylinder on its side",
         engine::Mesh::Cylinder(0.3f, 0.8f, 16),
         {1.6f, -1.0f, 0},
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

}  // namespace
