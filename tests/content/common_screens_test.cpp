/*
 * Runs the start-up scene against a scripted tracker and a fake device, then asks the popup and
 * overlay managers what is on screen. Start builds the scene, queues the server's answer and
 * creates the management controller, in that order. The tests then advance simulated time, change
 * the device or raise a signal, and look at the active view again. What the app did to the outside
 * world is read back from the fake device.
 */
#include "content/common_screens.hpp"

#include <gtest/gtest.h>

#include <string>

#include "content/startup_scene.hpp"
#include "engine/device.hpp"
#include "game/screens/idfa_authorization_overlay.hpp"
#include "game/screens/update_required_popup.hpp"
#include "gm/gm_fixture.hpp"
#include "gm/vor_gm_controller.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "navigation/nav.hpp"

namespace {

using VantorNavigation::CommonContentTypes;
using VantorNavigation::Nav;

// The start-up scene with its management controller talking to a scripted tracker.
class CommonScreensTest : public gm_testing::GmTest {
protected:
    void Start(const std::string& minClientVersion) {
        ASSERT_TRUE(HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR));
        // gameSettings is JSON text inside a JSON string, so its quotes are escaped. The minimum
        // version is spliced in bare and must therefore be a valid JSON number: "1.5" gives
        // {"minClientVersion":1.5,"appStoreId":"42"} once the inner text is parsed. The reply is
        // queued before the controller exists, so it is ready for the first request.
        Reply(200, std::string(R"({"ServerReturnCode":0,"playerId":11,"gameSettings":"{\"minClientVersion\":)") +
                       minClientVersion + R"(,\"appStoreId\":\"42\"}","settings":"{}"})");
        VantorGM::GmBuildSettings settings;
        settings.gameId = 7;
        settings.secretKey = gm_testing::kSecret;
        settings.trackerUrl = gm_testing::kTrackerUrl;
        engine::CreateObject("VorGmController")->AddComponent<VantorGames::VorGmController>(settings);
    }
    // The type alone is not enough: the object must also be active together with its parents, so a
    // popup that is registered but hidden does not count.
    bool PopupShowing(const char* type) {
        auto* popup = Nav::Popup()->ActivePopupView();
        return popup != nullptr && popup->ContentType == type && popup->Owner().ActiveInHierarchy();
    }
    bool OverlayShowing(const char* type) {
        auto* overlay = Nav::Overlay()->ActiveOverlayView();
        return overlay != nullptr && overlay->ContentType == type && overlay->Owner().ActiveInHierarchy();
    }
};

TEST_F(CommonScreensTest, AServerMinimumAboveThisBuildShowsTheUpdatePopupWhoseButtonOpensTheStore) {
    // The two values sit either side of the limit: 1.5 must raise the popup and 1.4 must not.
    // Restart gives each value a fresh app, so a popup or opened URL from the first pass cannot
    // leak into the second.
    for (const char* minimum : {"1.5", "1.4"}) {
        SCOPED_TRACE(minimum);
        Restart();
        Start(minimum);
        Seconds(2);
        const bool update = std::string(minimum) == "1.5";
        ASSERT_EQ(PopupShowing(CommonContentTypes::UpdateRequiredPopup), update);
        if (!update) continue;
        auto* button = Nav::Popup()->ActivePopupView()->Owner().Find("Card")->Find("UpdateButton");
        ASSERT_NE(button, nullptr);
        button->GetComponent<engine::Button>()->onClick.Raise();
        ASSERT_EQ(device->openedUrls.size(), 1u);
        // The number at the end is the appStoreId of 42 from the scripted game settings.
        EXPECT_EQ(device->openedUrls[0], "itms-apps://itunes.apple.com/app/id42");
    }
}

TEST_F(CommonScreensTest, ALostConnectionShowsTheNoInternetOverlayUntilItComesBack) {
    Start("0");
    Seconds(2);
    EXPECT_EQ(Nav::Overlay()->ActiveOverlayView(), nullptr);
    // Only the device state changes here. The overlay has to notice it by itself within the two
    // simulated seconds, both on loss and on return.
    device->reachability = engine::Reachability::NotReachable;
    Seconds(2);
    EXPECT_TRUE(OverlayShowing(CommonContentTypes::NoInternetOverlay));
    device->reachability = engine::Reachability::ViaLocalAreaNetwork;
    Seconds(2);
    EXPECT_EQ(Nav::Overlay()->ActiveOverlayView(), nullptr);
}

TEST_F(CommonScreensTest, TheDesktopNeverShowsTheTrackingOverlayButTheSignalWould) {
    Start("0");
    Seconds(3);
    EXPECT_EQ(VantorGM::VorGmIDFAController::AuthorizationStatus(), VantorGM::IDFAAuthorizationStatus::NotNecessary);
    EXPECT_EQ(Nav::Overlay()->ActiveOverlayView(), nullptr);
    EXPECT_EQ(VantorGM::VorGmIDFAController::IDFAAuthorizationTotalTryCount(), 0);

    // Raising the signal by hand shows that the overlay is wired up, although the status on this
    // platform is NotNecessary and no authorization was tried.
    VantorGM::VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Raise(true, true);
    Seconds(1);
    ASSERT_TRUE(OverlayShowing(CommonContentTypes::IDFAAuthorizationOverlay));
    auto* view = dynamic_cast<Hushvale::IDFAAuthorizationOverlay*>(Nav::Overlay()->ActiveOverlayView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->_descriptionText->text, "97% of users want to see tailored ads.");
}

}  // namespace
