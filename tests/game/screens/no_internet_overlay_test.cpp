/*
 * Takes the no-internet overlay through a lost and a regained connection. A status event that
 * still says offline leaves it up, while one that says online closes it, switches its object off
 * and ends its subscription, so later changes cannot reach the closed view.
 */
#include "game/screens/no_internet_overlay.hpp"

#include <gtest/gtest.h>

#include "overlays_fixture.hpp"
#include "runtime/internet_connection_controller.hpp"

namespace {

using VantorNavigation::CommonContentTypes;
using VantorUtilities::InternetConnectionController;

class NoInternetOverlayTest : public screens_testing::OverlaysTest {};

TEST_F(NoInternetOverlayTest, TheConnectionComingBackClosesItAndLaterChangesDoNothing) {
    auto* view = AddOverlay<Hushvale::NoInternetOverlay>(CommonContentTypes::NoInternetOverlay, false);
    Frames(2);
    // Set before opening, so the overlay comes up while the connection is really down.
    InternetConnectionController::SetHasConnection(false);
    overlays().Open(CommonContentTypes::NoInternetOverlay);
    Frames(20);
    ASSERT_TRUE(OverlayShowing(CommonContentTypes::NoInternetOverlay));

    InternetConnectionController::StatusChanged.Raise(false);
    Frames(20);
    EXPECT_TRUE(OverlayShowing(CommonContentTypes::NoInternetOverlay)) << "still offline";

    InternetConnectionController::StatusChanged.Raise(true);
    Frames(20);
    EXPECT_EQ(overlays().ActiveOverlayView(), nullptr);
    EXPECT_FALSE(view->Owner().ActiveSelf());
    EXPECT_FALSE(InternetConnectionController::StatusChanged.HasSubscribers());
}

}  // namespace
