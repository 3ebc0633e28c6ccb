// The common screens drawn in a real window: the loading panel, the update popup and the overlays,
// written as PNGs (into $HUSHVALE_SCREENSHOT_DIR when set, for the docs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "engine/keyboard.hpp"
#include "game/screens/fake_cursor.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "render/window.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "startup_window_fixture.hpp"

namespace {

// Runs the start-up scene in a real window and judges single pixels of the captured picture.
// Positions are counted from the bottom-left corner, so a larger y is higher up.
class CommonScreensWindowTest : public screens_testing::StartupWindowTest {
public:
    void SetUp() override {
        StartupWindowTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function; without this check the
        // frames would run on a window that may not exist.
        if (HasFatalFailure()) return;
        Frames(60);
    }
    // Whether the pixel at the screen point (origin bottom-left) is close to the colour.
    static bool Near(const engine::Texture2D& shot, int x, int y, int r, int g, int b) {
        // Each channel may differ by up to 23, which leaves room for blending and rounding: an
        // expected 64 accepts 41 to 87.
        const auto p = shot.GetPixel(x, y);
        return std::abs(p.r - r) < 24 && std::abs(p.g - g) < 24 && std::abs(p.b - b) < 24;
    }
};

TEST_F(CommonScreensWindowTest, TheLoadingPanelIsTheFirstScreen) {
    const auto shot = Shot("loading_panel.png");
    const auto backdrop = shot.GetPixel(40, 40);
    EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 200) << "a dark backdrop";
    // Samples the place near the top edge and expects exactly the backdrop's colour, so even a
    // faint bar would fail.
    EXPECT_EQ(shot.GetPixel(kWidth / 2, kHeight - 43), backdrop) << "no level's progress bar before a level";
    // The band is 300 by 60 pixels, 18000 in all. Asking for more than 1000 light ones proves that
    // the title is there without depending on the exact letter shapes.
    int light = 0;  // the title's cream letters across the middle of the screen
    for (int y = kHeight / 2 + 10; y < kHeight / 2 + 70; ++y)
        for (int x = kWidth / 2 - 150; x < kWidth / 2 + 150; ++x)
            if (const auto p = shot.GetPixel(x, y); p.r > 200 && p.g > 200) ++light;
    EXPECT_GT(light, 1000);
}

TEST_F(CommonScreensWindowTest, TheRecordingCursorIsDrawnOverEverythingWithItsTipAtTheMouse) {
    auto& system = app->Service<Hushvale::SystemCursor>();
    // Set before the cursor is switched on, so the picture is taken with the tip at a known point.
    system.position = {560, 300};  // over the overlay's card
    auto* cursor = startup->fakeCursor.Get();
    ASSERT_NE(cursor, nullptr);
    EXPECT_FALSE(cursor->ActiveSelf()) << "off until a run asks for it";
    // Opens the no-internet overlay, so that a cursor drawn beneath overlays would be hidden by
    // its card.
    VantorUtilities::InternetConnectionController::StatusChanged.Raise(false);  // an overlay to be over
    cursor->SetActive(true);
    Frames(40);
    EXPECT_FALSE(system.visible);
    const auto shot = Shot("fake_cursor.png");
    EXPECT_TRUE(Near(shot, 560 + 11, 300 - 15, 255, 255, 255)) << "the arrow's white, below and right of the tip";
    EXPECT_TRUE(Near(shot, 560 - 1, 300 - 15, 41, 33, 51)) << "its dark rim along the straight left edge";
    EXPECT_TRUE(Near(shot, 560 + 12, 300 - 11, 41, 33, 51)) << "an arrow, not a box: the rim runs down the diagonal";

    // L steps to the pointing hand: skin below the fingertip, the clear scene beside the finger.
    auto& keys = app->Service<engine::Keyboard>();
    // The key is held for one frame and then released, so the next call counts as a new press and
    // moves on by one picture.
    const auto next = [&] {
        keys.Press(engine::KeyCode::L);
        Frames(1);
        keys.Release(engine::KeyCode::L);
        Frames(2);
    };
    next();
    const auto hand = Shot("fake_cursor_hand.png");
    EXPECT_TRUE(Near(hand, 560, 300 - 8, 237, 184, 153)) << "the finger's skin under the tip";
    EXPECT_FALSE(Near(hand, 560 - 9, 300 - 4, 237, 184, 153)) << "a finger, not a block of skin";
    // Then the touch dot, round and centred on the mouse.
    next();
    const auto dot = Shot("fake_cursor_dot.png");
    // The dot's own centre serves as reference for the corner check. The point 13 right and 13 up
    // is about 18 pixels away, so a square reaching that far would cover it and a smaller disc
    // does not.
    const auto centre = dot.GetPixel(560, 300);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 150);
    EXPECT_FALSE(Near(dot, 560 + 13, 300 + 13, centre.r, centre.g, centre.b)) << "round: the square's corner is clear";
    cursor->SetActive(false);
    // The system cursor has to be back at once, with no frame in between, or the player would be
    // left without a pointer.
    EXPECT_TRUE(system.visible);
}

TEST_F(CommonScreensWindowTest, TheUpdatePopupDrawsItsCardAndButton) {
    VantorGM::VorGmControllerBase::UpdateRequired.Raise();
    // Gives the popup time to open fully; a picture taken during the opening could show blended
    // colours.
    Frames(40);
    const auto shot = Shot("update_required_popup.png");
    // Both points lie off the centre, on plain areas of card and button, where no lettering should
    // disturb the colour.
    EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 60, 252, 245, 235)) << "the cream card";
    EXPECT_TRUE(Near(shot, kWidth / 2 - 100, kHeight / 2 - 100, 64, 158, 168)) << "the cool update button";
}

TEST_F(CommonScreensWindowTest, TheNoInternetOverlayDrawsItsCardOverADimmedScreen) {
    VantorUtilities::InternetConnectionController::StatusChanged.Raise(false);
    Frames(40);
    const auto shot = Shot("no_internet_overlay.png");
    EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 60, 252, 245, 235)) << "the cream card";
    // Lies above the middle and left of the centre line, inside the badge.
    EXPECT_TRUE(Near(shot, kWidth / 2 - 20, kHeight / 2 + 100, 237, 115, 128)) << "the warm badge";
}

TEST_F(CommonScreensWindowTest, TheOtherOverlaysDrawTheirCards) {
    struct Case {
        const char* type;
        const char* picture;
        bool card;  // the loading overlay is only its text over the dimmed screen
    };
    const Case overlays[] = {{"IDFAAuthorizationOverlay", "tracking_overlay.png", true},
                             {"ConsentOverlay", "consent_overlay.png", true},
                             {"AdsNotReadyOverlay", "ads_not_ready_overlay.png", true},
                             {"LoadingOverlay", "loading_overlay.png", false}};
    for (const auto& [type, picture, card] : overlays) {
        SCOPED_TRACE(type);
        auto* manager = VantorNavigation::Nav::Overlay();
        // Taken anew for each overlay, as the picture it is compared with must show the scene just
        // before opening.
        const auto before = window->Capture();
        manager->Open(type);
        Frames(40);
        const auto shot = Shot(picture);
        if (card) {
            EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 40, 252, 245, 235)) << "the cream card";
        } else {
            // The corner is outside the overlay's text. Comparing it with the earlier picture
            // avoids fixing how strong the dimming is.
            const auto was = before.GetPixel(40, 40);
            const auto now = shot.GetPixel(40, 40);
            EXPECT_LT(now.r + now.g + now.b, was.r + was.g + was.b) << "the screen behind is dimmed";
        }
        // Closing and waiting lets the dimming go away, so the next overlay starts from the plain
        // scene.
        manager->Close();
        Frames(40);
    }
}

}  // namespace
