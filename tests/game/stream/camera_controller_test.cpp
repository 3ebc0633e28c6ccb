/*
 * Covers the static camera switch, which turns on one virtual camera of a level and turns off the
 * others, and its work with the brain that cuts or blends between them. The fixture puts two shots
 * and the controller under one level and a third shot outside it. Tests call ChangeCamera in its
 * different forms and then advance frames, because the brain needs them to blend and the callbacks
 * wait for the blend to end.
 */
#include "game/stream/camera_controller.hpp"

#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "support/app_fixture.hpp"

namespace {

using Hushvale::CameraController;

class CameraControllerTest : public testing_support::AppTest {
protected:
    void Started() override {
        auto* main = scene().CreateObject("Main");
        main->SetTag(engine::Camera::kMainCameraTag);
        main->AddComponent<engine::Camera>();
        brain = main->AddComponent<engine::CameraBrain>();
        auto* level = scene().CreateObject("Level");
        // Inactive until both shots exist, so the controller finds them when the level wakes.
        level->SetActive(false);
        a = Shot(level, "A", {0, 0, 0});
        b = Shot(level, "B", {4, 0, 0});
        // Sits under another root, so it must not be among the two cameras the controller
        // collects.
        stray = Shot(scene().CreateObject("Elsewhere"), "Stray", {0, 4, 0});
        stray->Owner().SetActive(false);
        director = scene().CreateObject("Director", level)->AddComponent<CameraController>();
        level->SetActive(true);
    }
    engine::VirtualCamera* Shot(engine::SceneObject* parent, const char* name, engine::Vector3 at) {
        auto* object = scene().CreateObject(name, parent);
        object->GetTransform().SetPosition(at);
        return object->AddComponent<engine::VirtualCamera>();
    }
    static bool Active(engine::VirtualCamera* c) { return c->Owner().ActiveSelf(); }

    engine::CameraBrain* brain = nullptr;
    engine::VirtualCamera *a = nullptr, *b = nullptr, *stray = nullptr;
    CameraController* director = nullptr;
};

TEST_F(CameraControllerTest, OnlyTheRequestedCollectedCameraIsActive) {
    EXPECT_EQ(director->VirtualCameras().size(), 2u);
    CameraController::ChangeCamera(b);
    EXPECT_FALSE(Active(a));
    EXPECT_TRUE(Active(b));
    // The collected cameras are switched off even though the requested one is outside the set.
    CameraController::ChangeCamera(stray);
    EXPECT_FALSE(Active(a));
    EXPECT_FALSE(Active(b));
    EXPECT_FALSE(Active(stray)) << "a camera outside the set is left as it was";
}

TEST_F(CameraControllerTest, ACutIsFollowedByTheDefaultBlendAgain) {
    CameraController::ChangeCamera(a, true);
    EXPECT_TRUE(brain->defaultBlend.IsCut());
    // Gives the brain a frame to carry out the cut before the next switch brings back the default
    // blend, ease in and out over 2 s.
    Frames(1);
    CameraController::ChangeCamera(b);
    EXPECT_EQ(brain->defaultBlend.style, engine::BlendStyle::EaseInOut);
    EXPECT_FLOAT_EQ(brain->defaultBlend.time, 2.0f);
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
}

TEST_F(CameraControllerTest, TheCallbackComesWhenTheBlendHasFinished) {
    CameraController::ChangeCamera(a, true);
    Frames(1);
    int calls = 0;
    CameraController::ChangeCamera(b, [&] { ++calls; });
    Frames(50);  // 1 s of the 2 s blend
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(brain->IsBlending());
    // With the 50 frames before, this makes 110 frames or 2.2 s, just past the 2 s blend.
    Frames(60);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(calls, 1);
}

TEST_F(CameraControllerTest, OnlyTheSecondOfTwoCallbackSwitchesIsCalled) {
    CameraController::ChangeCamera(a, true);
    Frames(1);
    int first = 0, second = 0;
    CameraController::ChangeCamera(b, [&] { ++first; });
    Frames(2);
    // Replaces the wait that the first switch began two frames earlier, so its callback is dropped
    // and not merely delayed.
    CameraController::ChangeCamera(a, [&] { ++second; });
    // Six seconds would be enough for both blends, so a count of 0 for the first callback is
    // final.
    Frames(300);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(CameraControllerTest, TargetFormsSetFollowAndLookAt) {
    auto* anchor = scene().CreateObject("Anchor");
    int calls = 0;
    // The form with a target sets both Follow and LookAt to it; the next call adds a callback to
    // the same behaviour.
    CameraController::ChangeCamera(a, anchor);
    EXPECT_EQ(a->Follow(), anchor);
    EXPECT_EQ(a->LookAt(), anchor);
    CameraController::ChangeCamera(b, anchor, [&] { ++calls; });
    EXPECT_EQ(b->LookAt(), anchor);
    EXPECT_TRUE(Active(b));
    Frames(200);
    EXPECT_EQ(calls, 1);
}

TEST_F(CameraControllerTest, CallsDoNothingOnceTheControllerIsGone) {
    int calls = 0;
    CameraController::ChangeCamera(b, [&] { ++calls; });
    // Destroyed while the callback still waits for the blend, and the 4 s that follow would have
    // been enough for it to come.
    scene().Destroy(&director->Owner());
    Frames(200);
    EXPECT_EQ(calls, 0) << "the pending wait stops with the controller";
    // With no controller left the static call does nothing, so b stays the active camera.
    CameraController::ChangeCamera(a);
    EXPECT_TRUE(Active(b));
}

TEST_F(CameraControllerTest, TheMainCameraIsLookedUpAgainWhenGone) {
    // Looks the camera up once while it exists, so the later call must notice that it is gone and
    // find the newly tagged one.
    EXPECT_EQ(CameraController::MainCameraBrain(), brain);
    scene().Destroy(&brain->Owner());
    Frames(1);
    auto* other = scene().CreateObject("Main2");
    other->SetTag(engine::Camera::kMainCameraTag);
    auto* camera = other->AddComponent<engine::Camera>();
    EXPECT_EQ(CameraController::MainCamera(), camera);
}

}  // namespace
