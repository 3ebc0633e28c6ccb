// A window turned from landscape to a phone held upright while the mode panel shows: the screens and
// the camera follow at once, and the picture is drawn at the new size.
#include <gtest/gtest.h>

#include "engine/camera.hpp"
#include "engine/ui.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/stream/camera_controller.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "render/platform.hpp"
#include "render/window.hpp"
#include "startup_window_fixture.hpp"

namespace {

using namespace Hushvale;

class ResizeWindowTest : public screens_testing::StartupWindowTest {
public:
    template <class Pred>
    bool Until(Pred done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) {
            window->ProcessEvents();
            Frames(1);
            window->Present();
        }
        return done();
    }
    InGamePanel* panel() { return dynamic_cast<InGamePanel*>(VantorNavigation::Nav::Panel()->ActivePanelView()); }
};

TEST_F(ResizeWindowTest, TurningTheWindowUprightReLaysOutTheScreensAndReframesTheCamera) {
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    ASSERT_TRUE(Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy(); }));
    ASSERT_TRUE(Until([&] {
        return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf() &&
               !CameraController::MainCameraBrain()->IsBlending();
    }));
    Frames(30);
    auto* typePanel = panel()->_asmrTypePanel->GetComponent<engine::RectTransform>();
    EXPECT_EQ(typePanel->ScreenRect(), (engine::Rect{360, 24, 560, 250}));
    const float lens = CameraController::MainCamera()->FieldOfView();

    ASSERT_TRUE(window->GetPlatform().ResizeWindow(390, 844));
    ASSERT_TRUE(Until([&] { return window->DrawableWidth() == 390 && window->DrawableHeight() == 844; }));
    for (int i = 0; i < 3; ++i) {
        Frames(1);
        window->Present();
    }
    Frames(1);
    EXPECT_EQ(app->Device().ScreenWidth(), 390);
    // 600 canvas units across 390 pixels.
    EXPECT_EQ(typePanel->ScreenRect(), (engine::Rect{13, 15.6f, 364, 162.5f}));
    EXPECT_GT(CameraController::MainCamera()->FieldOfView(), lens + 10.0f) << "the lens widens for the shape";
    const auto shot = Shot("resized_390x844.png");
    ASSERT_EQ(shot.Width(), 390);
    ASSERT_EQ(shot.Height(), 844);
    // The cream card under the buttons, and the room drawn up to the window's new top.
    const auto card = shot.GetPixel(195, 30);
    EXPECT_GT(card.r + card.g + card.b, 600);
    const auto top = shot.GetPixel(195, 840);
    EXPECT_GT(top.r + top.g + top.b, 150) << "the scene fills the taller window";
}

}  // namespace
