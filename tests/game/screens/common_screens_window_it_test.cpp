// The common screens drawn in a real window: the update popup and the no-internet overlay over the
// loading panel, written as PNGs (into $HUSHVALE_SCREENSHOT_DIR when set, for the docs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "content/startup_scene.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "render/image.hpp"
#include "render/window.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "support/app_fixture.hpp"

namespace {

class CommonScreensWindowTest : public testing_support::AppTest {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override {
        AppTest::SetUp();
        render::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vsync = false;
        options.title = "Hushvale screens";
        options.screenshotFolder = ::testing::TempDir();
        std::string why;
        window = render::Window::Open(*app, options, &why);
        ASSERT_NE(window, nullptr) << "no window: " << why;
        device->screenWidth = kWidth;
        device->screenHeight = kHeight;
        ASSERT_TRUE(HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR));
        Frames(60);
    }
    void TearDown() override {
        window.reset();
        AppTest::TearDown();
    }
    engine::Texture2D Shot(const std::string& name) {
        engine::Texture2D shot = window->Capture();
        const char* dir = std::getenv("HUSHVALE_SCREENSHOT_DIR");
        const std::filesystem::path path =
            std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : ::testing::TempDir()) / name;
        EXPECT_TRUE(render::WritePng(path.string(), shot)) << path;
        return shot;
    }
    // Whether the pixel at the screen point (origin bottom-left) is close to the colour.
    static bool Near(const engine::Texture2D& shot, int x, int y, int r, int g, int b) {
        const auto p = shot.GetPixel(x, y);
        return std::abs(p.r - r) < 24 && std::abs(p.g - g) < 24 && std::abs(p.b - b) < 24;
    }

    std::unique_ptr<render::Window> window;
};

TEST_F(CommonScreensWindowTest, TheUpdatePopupDrawsItsCardAndButton) {
    VantorGM::VorGmControllerBase::UpdateRequired.Raise();
    Frames(40);
    const auto shot = Shot("update_required_popup.png");
    EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 60, 252, 245, 235)) << "the cream card";
    EXPECT_TRUE(Near(shot, kWidth / 2 - 100, kHeight / 2 - 100, 64, 158, 168)) << "the cool update button";
}

TEST_F(CommonScreensWindowTest, TheNoInternetOverlayDrawsItsCardOverADimmedScreen) {
    VantorUtilities::InternetConnectionController::StatusChanged.Raise(false);
    Frames(40);
    const auto shot = Shot("no_internet_overlay.png");
    EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 60, 252, 245, 235)) << "the cream card";
    EXPECT_TRUE(Near(shot, kWidth / 2 - 20, kHeight / 2 + 100, 237, 115, 128)) << "the warm badge";
}

TEST_F(CommonScreensWindowTest, TheOtherOverlaysDrawTheirCards) {
    const std::pair<const char*, const char*> overlays[] = {{"IDFAAuthorizationOverlay", "tracking_overlay.png"},
                                                            {"ConsentOverlay", "consent_overlay.png"},
                                                            {"AdsNotReadyOverlay", "ads_not_ready_overlay.png"}};
    for (const auto& [type, picture] : overlays) {
        SCOPED_TRACE(type);
        auto* manager = VantorNavigation::Nav::Overlay();
        manager->Open(type);
        Frames(40);
        const auto shot = Shot(picture);
        EXPECT_TRUE(Near(shot, kWidth / 2 - 250, kHeight / 2 + 40, 252, 245, 235)) << "the cream card";
        manager->Close();
        Frames(40);
    }
}

}  // namespace
