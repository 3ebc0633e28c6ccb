// The overlays and the panel that keep the framework's opening and closing: each opens, shows and
// closes through its manager like any view, and the loading panel starts every opening unsuccessful.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/screens/ads_not_ready_overlay.hpp"
#include "game/screens/loading_overlay.hpp"
#include "game/screens/loading_panel.hpp"
#include "overlays_fixture.hpp"

namespace {

using VantorNavigation::CommonContentTypes;

class FrameworkViewsTest : public screens_testing::OverlaysTest {};

// A loading panel whose last opening ended well.
class SucceededLoadingPanel : public Hushvale::LoadingPanel {
public:
    // Sets the flag from outside the panel, so that a success is there for the next opening to
    // clear.
    void MarkSucceeded() { IsSuccess = true; }
};

TEST_F(FrameworkViewsTest, TheLoadingAndAdsNotReadyOverlaysOpenAndCloseThroughTheirManager) {
    struct Case {
        const char* contentType;
        // Each view class needs its own template call, so a case carries a function that adds its
        // overlay and returns it as the common base type.
        std::function<VantorNavigation::OverlayView*(FrameworkViewsTest&, const char*)> add;
        bool closedByItsButton;
    };
    const Case cases[] = {
        {CommonContentTypes::LoadingOverlay,
         [](FrameworkViewsTest& t, const char* type) { return t.AddOverlay<Hushvale::LoadingOverlay>(type, false); },
         false},
        {Hushvale::AdContentTypes::AdsNotReadyOverlay,
         [](FrameworkViewsTest& t, const char* type) { return t.AddOverlay<Hushvale::AdsNotReadyOverlay>(type); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        auto* view = c.add(*this, c.contentType);
        Frames(2);
        int closed = 0;
        // Counts the closings, because the event must come exactly once, whether the button or the
        // manager started the closing.
        view->Closed.Subscribe([&](bool) { ++closed; });
        overlays().Open(c.contentType);
        Frames(20);
        ASSERT_TRUE(OverlayShowing(c.contentType));

        if (c.closedByItsButton) {
            // Raises the button's own event, the way a player would close it, so the path from the
            // button to the manager is tested too.
            view->CloseButton->onClick.Raise();
        } else {
            overlays().Close();
        }
        Frames(20);
        EXPECT_EQ(overlays().ActiveOverlayView(), nullptr);
        EXPECT_FALSE(view->Owner().ActiveSelf());
        EXPECT_EQ(closed, 1);
    }
}

TEST_F(FrameworkViewsTest, TheLoadingPanelClearsItsSuccessAtEveryOpening) {
    auto* view = AddPanel<SucceededLoadingPanel>("LoadingPanel");
    Frames(2);
    std::vector<bool> closedWith;
    view->Closed.Subscribe([&](bool success) { closedWith.push_back(success); });
    // Two rounds, because a panel that cleared the flag only the first time would pass with one.
    for (int opening = 0; opening < 2; ++opening) {
        // Set before the opening, so only the opening itself can turn it back to false. The
        // closing then reports what is left of it.
        view->MarkSucceeded();
        panels().Open("LoadingPanel");
        Frames(20);
        EXPECT_EQ(panels().ActivePanelView(), view);
        panels().Close();
        Frames(20);
        EXPECT_FALSE(view->Owner().ActiveSelf());
    }
    // Also shows that each round closed exactly once: an extra or missing closing would change the
    // length of the list.
    EXPECT_EQ(closedWith, (std::vector<bool>{false, false}));
}

}  // namespace
