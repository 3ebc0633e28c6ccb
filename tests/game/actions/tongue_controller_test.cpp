/*
 * Checks the tongue's whole round: out to a lick point, licking around it, pausing, and gliding
 * back to rest. The fixture builds a tongue with a model and a splash effect and hands it to a
 * controller, which must be switched on before use. Tests bring the tongue to the point with
 * Arrive, then call Resume to start the pattern; Pause holds it there and Release sends it home.
 * Frames last 1/64 s, so a glide of half a second takes 32.
 */
#include "game/actions/tongue_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "actions_fixture.hpp"
#include "engine/mesh_renderer.hpp"
#include "game/actions/action_models.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;
using actions_testing::ExpectNear;

class TongueControllerTest : public ActionsTest {
protected:
    void Started() override {
        auto* tongueObject = engine::CreateObject("Tongue");
        tongueObject->GetTransform().SetPosition(rest);
        tongue = tongueObject->AddComponent<TongueBehaviour>();
        auto* model = engine::CreateObject("Model", tongueObject);
        model->AddComponent<engine::MeshRenderer>(TongueMesh());
        tongue->_model = model;
        auto* splashObject = engine::CreateObject("Splash", tongueObject);
        splash = splashObject->AddComponent<engine::ParticleSystem>();
        // Keeps the splash silent until licking starts it, so that a playing splash in the tests
        // is the work of Resume.
        splash->main.playOnAwake = false;
        tongue->_splashParticle = splash;
        auto* object = engine::CreateObject("TongueController");
        // The controller is added to an inactive object, so its tongue is already assigned when it
        // first becomes active.
        object->SetActive(false);
        controller = object->AddComponent<TongueController>();
        controller->_tongue = tongue;
        object->SetActive(true);
        controller->Toggle(true);
    }
    engine::Vector3 At() const { return tongue->GetTransform().Position(); }
    void Arrive() {
        tongue->Get(lickPoint, nullptr);
        // The move takes 32 frames; one more leaves room for it to settle before a test goes on.
        Frames(33);
    }

    const engine::Vector3 rest{0, 2, -1};
    const engine::Vector3 lickPoint{1, 1, 0.5f};
    TongueBehaviour* tongue = nullptr;
    engine::ParticleSystem* splash = nullptr;
    TongueController* controller = nullptr;
};

TEST_F(TongueControllerTest, TheLickPatternSpansATenthAroundThePointAtConstantDepth) {
    Arrive();
    ExpectNear(At(), lickPoint);
    const auto path = tongue->CreatePath();
    ASSERT_EQ(path.size(), 8u);
    const std::vector<engine::Vector3> offsets = {{0, 0.05f, 0},      {0.05f, 0, 0},     {0, -0.05f, 0},
                                                  {-0.05f, 0, 0},     {0.05f, 0.05f, 0}, {-0.05f, -0.05f, 0},
                                                  {0.05f, -0.05f, 0}, {-0.05f, 0.05f, 0}};
    for (std::size_t i = 0; i < path.size(); ++i) ExpectNear(path[i], lickPoint + offsets[i], 1e-5f);

    // While licking the tongue stays inside that box and on the point's plane.
    controller->Resume();
    EXPECT_TRUE(splash->IsPlaying());
    // Start values far outside the tongue's reach, so the first frame replaces all four.
    float minX = 10, maxX = -10, minY = 10, maxY = -10;
    for (int i = 0; i < 200; ++i) {
        Frames(1);
        const auto p = At();
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        EXPECT_NEAR(p.z, lickPoint.z, 1e-4f);
    }
    // The offsets run from -0.05 to 0.05 on both axes, so 200 frames, a little over 3 s, must
    // sweep a box 0.1 wide and high.
    EXPECT_NEAR(maxX - minX, 0.1f, 0.01f);
    EXPECT_NEAR(maxY - minY, 0.1f, 0.01f);
}

TEST_F(TongueControllerTest, PauseSnapsOntoTheLickPointAndResumeStartsThePatternAgain) {
    Arrive();
    controller->Resume();
    Frames(37);
    EXPECT_GT(engine::Vector3::Distance(At(), lickPoint), 0.01f);
    controller->Pause();
    // No frame has run since Pause, so the snap has to happen inside the call itself.
    ExpectNear(At(), lickPoint, 1e-6f);
    EXPECT_FALSE(splash->IsEmitting());
    Frames(20);
    ExpectNear(At(), lickPoint, 1e-6f);

    controller->Resume();
    ASSERT_EQ(tongue->Path().size(), 8u);
    // The path is built afresh and begins again at its first point, (1, 1.05, 0.5), wherever the
    // pause broke it off.
    ExpectNear(tongue->Path()[0], lickPoint + engine::Vector3{0, 0.05f, 0}, 1e-5f);
    Frames(3);  // heading for the first point, straight up
    EXPECT_GT(At().y, lickPoint.y);
    EXPECT_NEAR(At().x, lickPoint.x, 1e-3f);
}

TEST_F(TongueControllerTest, ReleaseDuringLickingGlidesBackToRestInHalfASecond) {
    Arrive();
    controller->Resume();
    Frames(20);
    int arrived = 0;
    tongue->Release([&] { ++arrived; });
    // One frame short of the half second: the callback must not come early, and then must come
    // once.
    Frames(31);
    EXPECT_EQ(arrived, 0);
    Frames(1);
    EXPECT_EQ(arrived, 1);
    ExpectNear(At(), rest);
    // Long enough to show that neither the licking nor a leftover move pulls the tongue away
    // again.
    Frames(50);
    ExpectNear(At(), rest);
}

TEST_F(TongueControllerTest, SuccessWordsOnlyWhileLickingAndAFullIntervalAfterResume) {
    Arrive();
    controller->Resume();
    Frames(64 * 3 + 1);
    EXPECT_EQ(controller->WordsShot(), 1);
    // Two of the three seconds to the next word have now passed. If the pause kept them, the next
    // word would come about 64 frames after Resume; instead it needs the full 192, checked between
    // 190 and 193.
    Frames(64 * 2);
    controller->Pause();
    Frames(64 * 5);
    EXPECT_EQ(controller->WordsShot(), 1);
    controller->Resume();
    Frames(64 * 3 - 2);
    EXPECT_EQ(controller->WordsShot(), 1);
    Frames(3);
    EXPECT_EQ(controller->WordsShot(), 2);
}

TEST_F(TongueControllerTest, DrawnOnlyWhileOutAtAnItemAndPutAwayWhenSwitchedOff) {
    EXPECT_FALSE(tongue->ModelShown()) << "at rest";
    Arrive();
    EXPECT_TRUE(tongue->ModelShown());
    controller->Resume();
    Frames(20);
    EXPECT_TRUE(tongue->Licking());
    tongue->Release(nullptr);
    EXPECT_FALSE(splash->IsEmitting());
    Frames(33);
    ExpectNear(At(), rest);
    EXPECT_FALSE(tongue->ModelShown()) << "back at rest";

    // Switched off mid-lick (the performance succeeded): at rest at once, and nothing carries on once
    // it is switched on again for the next level.
    Arrive();
    controller->Resume();
    Frames(20);
    controller->Toggle(false);
    // Switched on again with no frame between, so a move or splash that survived the switch-off
    // would show in the following 60 frames, almost a second.
    controller->Toggle(true);
    Frames(60);
    ExpectNear(At(), rest);
    EXPECT_FALSE(tongue->Licking());
    EXPECT_FALSE(tongue->ModelShown());
    EXPECT_FALSE(splash->IsPlaying());
}

TEST(TongueMeshTest, ARoundedSmoothBodyAboutAHandWideWithItsSurfaceFacingOut) {
    const auto mesh = TongueMesh();
    ASSERT_NE(mesh, nullptr);
    const auto size = mesh->LocalBounds().size();
    EXPECT_NEAR(size.z, 0.15f, 0.01f);
    EXPECT_NEAR(size.x, 0.066f, 0.01f);
    EXPECT_LT(size.y, 0.03f);
    EXPECT_NEAR(mesh->LocalBounds().max().z, 0.0f, 1e-4f) << "the tip is at the origin";
    // Every point of the body's sides has its normal turned away from the spine (shaded from outside).
    int sides = 0;
    for (std::size_t i = 0; i < mesh->Vertices().size(); ++i) {
        const auto& v = mesh->Vertices()[i];
        const engine::Vector3 out{v.x, 0.0f, 0.0f};
        // Near the spine the sideways direction is almost zero and the normal points mostly up or
        // down, so its sign there would tell nothing.
        if (std::abs(v.x) < 0.01f) continue;
        ++sides;
        EXPECT_GT(engine::Vector3::Dot(mesh->Normals()[i], out), 0.0f) << "vertex " << i;
    }
    // Keeps the loop from passing merely because it skipped nearly every vertex.
    EXPECT_GT(sides, 100);
}

}  // namespace
