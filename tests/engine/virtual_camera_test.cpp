/*
 * Checks how a camera brain picks one of several virtual camera shots and brings the real camera
 * onto it, by a cut or by a blend over time. The fixture puts camera and brain on one object;
 * tests add shots, change which are active, run frames and read the camera's position and field of
 * view. The brain notices a change of shot during a frame, and that frame starts the blend with
 * the camera still where it was. Waits are therefore one frame for the start plus the blend's
 * length, 50 frames to the second.
 */
#include "engine/virtual_camera.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/camera.hpp"
#include "engine/routine.hpp"
#include "support/app_fixture.hpp"

namespace {

// How a director waits for a blend: one fixed step, then until the brain is no longer blending.
engine::Routine WaitForBlend(engine::CameraBrain* brain, double* doneAt) {
    // Right after a switch the brain has not yet noticed it and still reports no blend. Without
    // this step the condition below could hold at once and the wait would end before the blend
    // began.
    co_yield engine::WaitForFixedUpdate{};
    // The routine keeps the raw brain and doneAt pointers across its suspensions, so both must
    // outlive it.
    co_yield engine::WaitUntil{[brain] { return !brain->IsBlending(); }};
    *doneAt = engine::Time::TimeSinceStart();
}

using engine::BlendStyle;
using engine::CameraBrain;
using engine::Vector3;
using engine::VirtualCamera;

class VirtualCameraTest : public testing_support::AppTest {
protected:
    void Started() override {
        auto* o = engine::CreateObject("Main Camera");
        o->SetTag("MainCamera");
        camera = o->AddComponent<engine::Camera>();
        brain = o->AddComponent<CameraBrain>();
    }
    // The active flag is set before the component is added, so the camera of a shot made with
    // active false joins an object that is already off and cannot be picked by the first frame.
    VirtualCamera* Shot(const std::string& name, const Vector3& at, float fov = 60.0f, bool active = true) {
        auto* o = engine::CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->SetActive(active);
        auto* v = o->AddComponent<VirtualCamera>();
        v->lens.fieldOfView = fov;
        return v;
    }
    // Switches the way a director does: only the wanted shot stays active.
    static void Switch(VirtualCamera* from, VirtualCamera* to) {
        // Both changes fall between two frames, so the brain sees only the end result and never a
        // moment with no shot or with two.
        from->Owner().SetActive(false);
        to->Owner().SetActive(true);
    }
    Vector3 Where() const { return camera->GetTransform().Position(); }

    // Both components belong to the scene object made in Started; these are plain pointers for the
    // test bodies and own nothing.
    engine::Camera* camera = nullptr;
    CameraBrain* brain = nullptr;
};

TEST_F(VirtualCameraTest, TheFirstShotIsCutToAndTheDefaultBlendEasesOverItsTime) {
    auto* a = Shot("a", {0, 0, 0}, 40.0f);
    auto* b = Shot("b", {10, 0, 0}, 80.0f, false);
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(Where(), (Vector3{0, 0, 0}));
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 40.0f);
    EXPECT_EQ(CameraBrain::Main(), brain);

    Switch(a, b);
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    EXPECT_TRUE(b->IsLive());
    // The frame that starts the blend leaves the camera on the old shot, although the new one
    // already counts as active and live.
    EXPECT_EQ(Where(), (Vector3{0, 0, 0}));
    Frames(50);  // 1 s of the 2 s ease in-out: halfway
    EXPECT_NEAR(Where().x, 5.0f, 1e-3f);
    EXPECT_NEAR(camera->FieldOfView(), 60.0f, 1e-2f);
    Frames(25);  // 1.5 s: the ease is past three quarters of the way
    // The ease is 3t² - 2t³: at t = 1.5 / 2 = 0.75 that is 1.6875 - 0.84375 = 0.84375 of the 10
    // units.
    EXPECT_NEAR(Where().x, 10.0f * 0.84375f, 1e-2f);
    Frames(24);  // 1.98 s
    EXPECT_TRUE(brain->IsBlending());
    Frames(1);  // 2 s: on the shot, done
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(Where(), (Vector3{10, 0, 0}));
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 80.0f);
}

TEST_F(VirtualCameraTest, ACutSwitchesAtOnceAndTheNextPlainSwitchBlendsAgain) {
    auto* a = Shot("a", {0, 0, 0});
    auto* b = Shot("b", {0, 5, 0}, 60.0f, false);
    Frames(1);
    brain->defaultBlend = {BlendStyle::Cut, 0.0f};
    Switch(a, b);
    Frames(1);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(Where(), (Vector3{0, 5, 0}));

    // Set before the switch back, so the frame that notices the switch must use the new style and
    // length and not the cut used last time.
    brain->defaultBlend = {BlendStyle::EaseInOut, 2.0f};
    Switch(b, a);
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_NEAR(brain->BlendDuration(), 2.0f, 1e-6f);
}

TEST_F(VirtualCameraTest, AnInterruptedBlendStartsOverFromWhereTheCameraIs) {
    brain->defaultBlend = {BlendStyle::Linear, 2.0f};
    auto* a = Shot("a", {0, 0, 0});
    auto* b = Shot("b", {10, 0, 0}, 60.0f, false);
    auto* c = Shot("c", {0, 0, 10}, 60.0f, false);
    Frames(1);
    Switch(a, b);
    Frames(1 + 50);  // halfway to b
    EXPECT_NEAR(Where().x, 5.0f, 1e-3f);
    Switch(b, c);
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_EQ(brain->ActiveVirtualCamera(), c);
    EXPECT_NEAR(Where().x, 5.0f, 1e-3f);  // no jump
    Frames(50);
    // The second blend runs in a straight line from (5, 0, 0), where the first was broken off, to
    // (0, 0, 10). Half of its 2 s gives (2.5, 0, 5); had it started from shot b, x would be 5
    // here.
    EXPECT_NEAR(Where().x, 2.5f, 1e-3f);
    EXPECT_NEAR(Where().z, 5.0f, 1e-3f);
    Frames(50);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(Where(), (Vector3{0, 0, 10}));
}

TEST_F(VirtualCameraTest, PriorityAndThenTheLatestEnabledChooseTheLiveShot) {
    brain->defaultBlend = {BlendStyle::Cut, 0.0f};
    auto* high = Shot("high", {1, 0, 0});
    high->priority = 20;
    auto* low = Shot("low", {2, 0, 0});
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), high);
    // Ties with the first shot on priority, so only the later enabling can decide between them.
    auto* later = Shot("later", {3, 0, 0});
    later->priority = 20;
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), later);
    // The two shots at priority 20 drop out in different ways, one by its component and the other
    // by its object. Either must be enough, which leaves the low one.
    later->SetEnabled(false);
    high->Owner().SetActive(false);
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), low);
    EXPECT_FALSE(high->IsLive());
}

TEST_F(VirtualCameraTest, FollowKeepsTheOffsetAndLookAtFacesTheTarget) {
    auto* target = engine::CreateObject("item");
    target->GetTransform().SetPosition({0, 1, 5});
    auto* v = Shot("close", {0, 2, 0});
    v->SetFollow(target);
    v->SetLookAt(target);
    Frames(1);
    target->GetTransform().SetPosition({4, 1, 5});
    Frames(1);
    // The offset from the target at the start is (0, 2, 0) - (0, 1, 5) = (0, 1, -5); added to the
    // moved target (4, 1, 5) it gives (4, 2, 0).
    EXPECT_EQ(Where(), (Vector3{4, 2, 0}));
    const Vector3 forward = camera->GetTransform().Forward();
    EXPECT_EQ(forward, (Vector3{0, -1, 5}.normalized()));
    // The target seen through the camera sits in the middle of the screen.
    const Vector3 screen = camera->WorldToScreenPoint(target->GetTransform().Position());
    EXPECT_NEAR(screen.x, 640.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 360.0f, 1e-2f);
}

TEST_F(VirtualCameraTest, BlendsStandStillAtTimeScaleZeroUnlessTheyIgnoreIt) {
    brain->defaultBlend = {BlendStyle::Linear, 1.0f};
    auto* a = Shot("a", {0, 0, 0});
    auto* b = Shot("b", {10, 0, 0}, 60.0f, false);
    Frames(1);
    engine::Time::SetTimeScale(0.0f);
    Switch(a, b);
    Frames(30);
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_EQ(Where(), (Vector3{0, 0, 0}));
    brain->ignoreTimeScale = true;
    // Half of the 1 s blend in unscaled time. The 30 frames at scale zero must have added nothing,
    // or x would be past 5.
    Frames(25);
    EXPECT_NEAR(Where().x, 5.0f, 1e-3f);
}

TEST_F(VirtualCameraTest, ADirectorWaitingForTheBlendResumesWhenItEnds) {
    auto* a = Shot("a", {0, 0, 0});
    auto* b = Shot("b", {10, 0, 0}, 60.0f, false);
    Frames(1);
    Switch(a, b);
    const double switchedAt = engine::Time::TimeSinceStart();
    double doneAt = -1;
    app->Service<engine::RoutineRunner>().Start(WaitForBlend(brain, &doneAt));
    Frames(101);  // the frame that notices the switch starts the blend; 100 frames of 0.02 s end it
    // The blend has ended in this frame, but the routine's check ran before the brain's update, so
    // the wait is still open. That makes 1 + 100 + 1 = 102 frames, or 2.04 s.
    EXPECT_LT(doneAt, 0.0);
    EXPECT_FALSE(brain->IsBlending());
    Frames(1);  // the wait sees it in the next routine pass
    EXPECT_NEAR(doneAt - switchedAt, 2.04, 1e-5);
    EXPECT_EQ(Where(), (Vector3{10, 0, 0}));
}

}  // namespace

namespace {

TEST_F(VirtualCameraTest, ANarrowScreenKeepsTheShotsWidthByTheLensThenBySteppingBack) {
    struct Case {
        const char* name;
        int width, height;
        float fov;    // what the camera gets
        float backZ;  // where it stands, the shot being at z 0 looking along +z
    };
    // The shot: 40 degrees, framed for 16:9, looking at a target 2 ahead.
    const Case cases[] = {
        {"the aspect it is framed for", 1280, 720, 40.0f, 0.0f},
        {"wider: the lens stays", 2520, 1080, 40.0f, 0.0f},
        // tan(20) * (16/9) / 1 = 0.647: 65.8 degrees.
        {"square: a wider lens", 1000, 1000, 65.8f, 0.0f},
        // tan(20) * (16/9) / (9/21) = 1.51 is past tan(40) = 0.839: 80 degrees, 2 * (1.51 / 0.839 - 1) back.
        {"9:21 upright: the widest lens, then back", 900, 2100, 80.0f, -1.6f},
    };
    // Below this aspect the camera must still show the width the shot was framed for. In the 9:21
    // case half the width at the target stays about 1.29: 2 * 0.647 as framed, and 3.6 * 0.839 *
    // 9/21 after stepping back 1.6.
    brain->subjectAspect = 16.0f / 9.0f;
    brain->maxFieldOfView = 80.0f;
    auto* shot = Shot("shot", {0, 0, 0}, 40.0f);
    auto* target = engine::CreateObject("target");
    target->GetTransform().SetPosition({0, 0, 2});
    shot->SetLookAt(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->SetResolution(c.width, c.height);
        Frames(1);
        EXPECT_NEAR(camera->FieldOfView(), c.fov, 0.1f);
        EXPECT_NEAR(Where().z, c.backZ, 0.02f);
        // The correction goes to the camera alone. The cases share one brain and one shot, so a
        // widened lens written back into the shot would be widened again by the next case.
        EXPECT_NEAR(brain->CurrentState().lens.fieldOfView, 40.0f, 1e-4f) << "the shot itself is kept";
    }
}

}  // namespace
