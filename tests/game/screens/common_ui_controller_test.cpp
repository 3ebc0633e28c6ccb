/*
 * Checks that signals raised by the game-management controllers end in the right popup or overlay.
 * The fixture starts the controller under test after its base has started; each test then
 * registers the views it needs, runs two frames, raises a static signal and looks at what the
 * managers show. A tracking signal either opens its overlay at once or waits for the open one to
 * close, and the parameters on the active view tell which signal was used.
 */
#include "game/screens/common_ui_controller.hpp"

#include <gtest/gtest.h>

#include "game/screens/idfa_authorization_overlay.hpp"
#include "game/screens/update_required_popup.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "overlays_fixture.hpp"

namespace {

using Hushvale::IDFAAuthorizationOverlay;
using Hushvale::IDFAAuthorizationOverlayParams;
using VantorNavigation::CommonContentTypes;

class CommonUiControllerTest : public screens_testing::OverlaysTest {
protected:
    void Started() override {
        OverlaysTest::Started();
        Hushvale::CommonUiController::Initialize();
    }
    // Gives null when no overlay is active, when another one is, or when its parameters are of
    // another type. Tests can therefore poll it until the tracking overlay is up.
    const IDFAAuthorizationOverlayParams* TrackingParams() {
        auto* view = overlays().ActiveOverlayView();
        if (view == nullptr || view->ContentType != CommonContentTypes::IDFAAuthorizationOverlay) return nullptr;
        return dynamic_cast<const IDFAAuthorizationOverlayParams*>(view->OverlayParams.get());
    }
};

TEST_F(CommonUiControllerTest, UpdateRequiredShowsThePopupAndOkOpensTheStorePage) {
    auto* popup = AddPopup<Hushvale::UpdateRequiredPopup>(CommonContentTypes::UpdateRequiredPopup, false);
    Frames(2);
    VantorGM::VorGmControllerBase::UpdateRequired.Raise();
    EXPECT_LT(FramesUntil([&] { return Showing(CommonContentTypes::UpdateRequiredPopup); }), 10);
    popup->OnOkButtonClicked();
    ASSERT_EQ(device->openedUrls.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The application number after the prefix is left open.
    EXPECT_EQ(device->openedUrls[0].rfind("itms-apps://itunes.apple.com/app/id", 0), 0u) << device->openedUrls[0];
}

TEST_F(CommonUiControllerTest, TrackingSignalOpensTheOverlayAtOnceWhenNoneIsUp) {
    AddOverlay<IDFAAuthorizationOverlay>(CommonContentTypes::IDFAAuthorizationOverlay, false);
    Frames(2);
    VantorGM::VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Raise(true, false);
    // No frame has run since the signal, so the overlay must have become active inside the raise
    // itself.
    auto* params = TrackingParams();
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(params->OpenedAtStart);
    EXPECT_FALSE(params->IsInitial);
    EXPECT_FALSE(params->IgnoreCloseButton);
    EXPECT_TRUE(params->ShowBackgroundImage);
    EXPECT_TRUE(params->AnimationEnabled);
}

TEST_F(CommonUiControllerTest, TrackingSignalWaitsForTheOpenOverlayAndUsesTheLatestFlags) {
    AddOverlay<IDFAAuthorizationOverlay>(CommonContentTypes::IDFAAuthorizationOverlay, false);
    AddOverlay(CommonContentTypes::LoadingOverlay, false);
    Frames(2);
    overlays().Open(CommonContentTypes::LoadingOverlay);
    Frames(20);
    VantorGM::VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Raise(true, true);
    // The flags differ from those of the first signal on purpose: had the first one been kept,
    // both OpenedAtStart and IsInitial would be true below.
    VantorGM::VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Raise(false, false);
    Frames(5);
    EXPECT_TRUE(OverlayShowing(CommonContentTypes::LoadingOverlay)) << "the open overlay is not pushed aside";

    overlays().Close();
    EXPECT_LT(FramesUntil([&] { return TrackingParams() != nullptr; }), 30);
    auto* params = TrackingParams();
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(params->OpenedAtStart);
    EXPECT_FALSE(params->IsInitial);

    // The wait was one-shot: closing the tracking overlay opens nothing more.
    overlays().Close();
    // As many frames as the waiting overlay was given to appear above. If each of the two signals
    // had left its own wait behind, a second tracking overlay would open in this time.
    Frames(30);
    EXPECT_EQ(overlays().ActiveOverlayView(), nullptr);
}

}  // namespace
