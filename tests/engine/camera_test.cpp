/*
 * Checks that a camera's conversions between world, viewport, screen and rays agree with
 * hand-computed values, with each other and with its matrices, and how the main camera is picked.
 * MakeCamera places cameras in the running app, while the fake device supplies the screen size,
 * 1280 by 720 unless a test changes it. Screen points have their origin at the bottom left, and
 * their z is the depth along the view direction in world units.
 */
#include "engine/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/device.hpp"
#include "engine/render_target.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Camera;
using engine::Vector3;

class CameraTest : public testing_support::AppTest {
protected:
    // The cast is unchecked, so it depends on the fixture running the app with a
    // FakeDeviceServices.
    engine::FakeDeviceServices& fake() { return static_cast<engine::FakeDeviceServices&>(app->Device()); }
    // Leaves the camera untagged and without a target texture: it draws its size from the screen
    // and does not count as the main camera until a test tags it.
    Camera* MakeCamera(const Vector3& at, const Vector3& euler, float fov = 60.0f) {
        auto* o = engine::CreateObject("camera");
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetEulerAngles(euler);
        auto* cam = o->AddComponent<Camera>();
        cam->SetFieldOfView(fov);
        return cam;
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTest, AStraightCameraPutsTheFrustumEdgesOnTheScreenEdges) {
    auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    // The field of view is vertical, so at depth 10 the visible half height is 10 * tan(30°),
    // about 5.77. The half width is that times the aspect, about 10.26.
    const float half = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {640, 360, 10}, 1e-3f);
    ExpectNear(cam->WorldToScreenPoint({0, half, 10}), {640, 720, 10}, 1e-2f);
    ExpectNear(cam->WorldToScreenPoint({-half * 1280.0f / 720.0f, -half, 10}), {0, 0, 10}, 1e-2f);
    // Behind-the-camera depth is negative, in front positive.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0.0f);
}

struct Pose {
    Vector3 position;
    Vector3 euler;
    float fov;
    int width;
    int height;
};

TEST_F(CameraTest, WorldToScreenAndBackReturnsThePointForManyPosesAndAspects) {
    // The set mixes landscape, portrait and square screens with a nearly vertical pitch, a roll of
    // 90 degrees and a field of view of 100.
    const Pose poses[] = {
        {{0, 1.5f, -4}, {10, 0, 0}, 60, 1280, 720},      {{3, 2, 1}, {25, -120, 0}, 45, 720, 1280},
        {{-2, 0.5f, 7}, {-15, 200, 12}, 75, 1080, 1080}, {{0, 10, 0}, {89, 0, 0}, 30, 2400, 1080},
        {{5, -1, -5}, {0, 45, 90}, 100, 640, 480},
    };
    // All of these lie in front of the camera, since z is positive.
    const Vector3 localPoints[] = {{0, 0, 5}, {1, -0.5f, 3}, {-2, 1.5f, 12}, {0.2f, 0.3f, 0.5f}};
    for (const auto& pose : poses) {
        fake().SetResolution(pose.width, pose.height);
        auto* cam = MakeCamera(pose.position, pose.euler, pose.fov);
        const auto& t = cam->GetTransform();
        for (const auto& local : localPoints) {
            // Building the world point from camera space makes the expected depth known in
            // advance: it is the local z, whatever the pose.
            const Vector3 world = t.Position() + t.Rotation() * local;
            const Vector3 screen = cam->WorldToScreenPoint(world);
            EXPECT_NEAR(screen.z, local.z, 1e-3f);
            ExpectNear(cam->ScreenToWorldPoint(screen), world, 2e-3f);

            // The ray through the screen point passes through the world point.
            const engine::Ray ray = cam->ScreenPointToRay(screen);
            const Vector3 toPoint = world - ray.origin;
            // Taking away the part of toPoint that runs along the ray leaves the perpendicular
            // offset, whose length is the point's distance from the ray. This needs a direction of
            // length 1, which is checked below.
            const Vector3 along = ray.direction * Vector3::Dot(toPoint, ray.direction);
            EXPECT_LT((toPoint - along).magnitude(), 2e-3f);
            EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);

            // The renderer's matrices agree with the conversions.
            const Vector3 ndc = (cam->ProjectionMatrix() * cam->WorldToCameraMatrix()).MultiplyPoint(world);
            const Vector3 vp = cam->WorldToViewportPoint(world);
            // Normalized device coordinates run from -1 to 1 and viewport coordinates from 0 to 1,
            // so the centre 0 becomes 0.5.
            EXPECT_NEAR((ndc.x + 1) * 0.5f, vp.x, 1e-4f);
            EXPECT_NEAR((ndc.y + 1) * 0.5f, vp.y, 1e-4f);
        }
    }
}

TEST_F(CameraTest, ACameraWithATargetTakesItsSizeAndAspect) {
    auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    cam->SetTargetTexture(std::make_shared<engine::RenderTexture>(256, 128));
    EXPECT_FLOAT_EQ(cam->Aspect(), 2.0f);
    ExpectNear(cam->WorldToScreenPoint({0, 0, 3}), {128, 64, 3}, 1e-3f);
    // Clearing the target must bring the screen's aspect back rather than keep the texture's 2.0.
    cam->SetTargetTexture(nullptr);
    EXPECT_FLOAT_EQ(cam->Aspect(), 1280.0f / 720.0f);
}

TEST_F(CameraTest, TheViewportRectangleOffsetsScreenPoints) {
    auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    cam->SetViewportRect({0.5f, 0.0f, 0.5f, 1.0f});
    EXPECT_FLOAT_EQ(cam->Aspect(), 640.0f / 720.0f);
    // The rectangle covers the right half, from x = 640 to 1280, so its centre lies at 640 + 320 =
    // 960.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 4}), {960, 360, 4}, 1e-3f);
    // Viewport coordinates are relative to the rectangle: its left edge at pixel 640 is 0, not
    // 0.5.
    ExpectNear(cam->ScreenToViewportPoint({640, 0, 1}), {0, 0, 1}, 1e-6f);
}

TEST_F(CameraTest, OrthographicCamerasMapTheirSizeToTheScreen) {
    auto* cam = MakeCamera({1, 2, -10}, {0, 0, 0});
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(2.0f);
    // The orthographic size is half the visible height. With the camera at y = 2 and a size of 2,
    // the top edge is at y = 4, and z = 0 is 10 units ahead of the camera.
    ExpectNear(cam->WorldToScreenPoint({1, 4, 0}), {640, 720, 10}, 1e-3f);
    ExpectNear(cam->ScreenToWorldPoint({640, 720, 10}), {1, 4, 0}, 1e-3f);
    const auto ray = cam->ScreenPointToRay(engine::Vector2{0, 0});
    // Even through the corner pixel the ray runs parallel to the view direction; in a perspective
    // camera it would slant outwards.
    ExpectNear(ray.direction, {0, 0, 1}, 1e-6f);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneTaggedSo) {
    auto* plain = MakeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::Main(), nullptr);
    auto* first = MakeCamera({0, 0, 0}, {0, 0, 0});
    first->Owner().SetTag("MainCamera");
    auto* second = MakeCamera({0, 0, 0}, {0, 0, 0});
    second->Owner().SetTag("MainCamera");
    // A tag set after enabling counts as well: the camera is found when asked.
    EXPECT_EQ(Camera::Main(), first);
    first->Owner().SetActive(false);
    EXPECT_EQ(Camera::Main(), second);
    engine::Destroy(&second->Owner());
    // Destroy is given a frame to take effect before the cameras are looked up again.
    Frames(1);
    EXPECT_EQ(Camera::Main(), nullptr);
    // The inactive camera is missing from the list just like the destroyed one, which leaves the
    // untagged camera alone.
    EXPECT_EQ(Camera::AllCameras().size(), 1u);
    EXPECT_EQ(Camera::AllCameras()[0], plain);
}

}  // namespace
