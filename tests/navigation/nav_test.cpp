// Nav (lookup and the back button) and the dimming backdrop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "navigation/navigation_fixture.hpp"
#include "runtime/date_time_extensions.hpp"

namespace {

using namespace VantorNavigation;
using testing_support::NavigationTest;
using testing_support::TestPanel;
using testing_support::TestPopup;

class NavTest : public NavigationTest {
public:
    void SetUp() override {
        NavigationTest::SetUp();
        AddPanel(CommonContentTypes::MainMenuPanel);
        game = AddPanel("Game");
        a = AddPopup("A");
        AddPopup("B");
        AddPopup("Glass");
        AddPopup("NoButton", false);
        AddOverlay("NoInternet");
        popups()._popupsWithTransparentBackground = {"Glass"};
        Frames(1);
        Record();
    }
    bool BackdropOn() const { return backdrop->ActiveSelf(); }
    engine::SceneObject* BackdropParent() const { return backdrop->Parent(); }
    bool BackdropFirst() const { return backdrop->SiblingIndex() == 0; }
    float BackdropAlpha() const { return backdropImage->color.a; }

    TestPanel* game = nullptr;
    TestPopup* a = nullptr;
};

TEST_F(NavTest, TheBackdropStaysOnBetweenConsecutivePopupsAndGoesOffWhenTheLineIsEmpty) {
    popups().Register("A", NavigationType::Queue);
    popups().Register("B", NavigationType::Queue);
    FramesUntil([&] { return At("POpening:A") >= 0; });
    EXPECT_TRUE(BackdropOn());
    EXPECT_EQ(BackdropParent(), popupRoot);
    EXPECT_TRUE(BackdropFirst()) << "drawn behind the popups";
    EXPECT_FLOAT_EQ(BackdropAlpha(), 0.6f);

    FramesUntil([&] { return At("POpened:A") >= 0; });
    popups().Close();
    // The predicate runs before each tick, so the flag samples the backdrop on every frame from
    // the close of A to the opening of B. Once false it stays false, so a gap of a single frame
    // fails the test even if the backdrop is on again at the end.
    bool stayedOn = true;
    FramesUntil([&] {
        stayedOn = stayedOn && BackdropOn();
        return At("POpening:B") >= 0;
    });
    EXPECT_TRUE(stayedOn);
    popups().CloseNow();
    FramesUntil([&] { return At("AllPopupsClosed") >= 0; });
    EXPECT_FALSE(BackdropOn());
}

TEST_F(NavTest, UnderAnOverlayTheBackdropStaysWithTheOverlayAndReturnsToThePopupsWhenItCloses) {
    overlays().Open("NoInternet");
    EXPECT_TRUE(BackdropOn());
    EXPECT_EQ(BackdropParent(), overlayRoot);
    EXPECT_TRUE(BackdropFirst());

    popups().Open("A");
    EXPECT_EQ(BackdropParent(), overlayRoot) << "a popup opening under an overlay leaves it there";
    FramesUntil([&] { return At("OOpened:NoInternet") >= 0; });
    overlays().Close();
    FramesUntil([&] { return At("OClosed:NoInternet") >= 0; });
    // Popup A is still showing when the overlay closes, so the backdrop moves under the popup root
    // as its first child instead of going off.
    EXPECT_TRUE(BackdropOn());
    EXPECT_EQ(BackdropParent(), popupRoot);
    EXPECT_TRUE(BackdropFirst());

    popups().CloseNow();
    FramesUntil([&] { return At("AllPopupsClosed") >= 0; });
    EXPECT_FALSE(BackdropOn());

    // An overlay closing with nothing under it takes the backdrop away at once.
    trace.clear();
    overlays().Open(std::make_shared<OverlayParams>("NoInternet", false, true, false));
    // No frame runs between Close and the check: an overlay opened with these parameters is gone
    // within the call, while the one above, opened by type, was given frames to close.
    overlays().Close();
    EXPECT_FALSE(BackdropOn());
}

TEST_F(NavTest, ATransparentPopupClearsTheBackdropUntilAPopupCloses) {
    popups().Register("Glass");
    FramesUntil([&] { return At("POpening:Glass") >= 0; });
    EXPECT_TRUE(BackdropOn());
    EXPECT_FLOAT_EQ(BackdropAlpha(), 0.0f);
    popups().CloseNow();
    // Closing restores the 0.6 that the fixture gave the image, before any frame runs. While Glass
    // showed, the backdrop object was on with an alpha of 0.
    EXPECT_FLOAT_EQ(BackdropAlpha(), 0.6f);
    EXPECT_FLOAT_EQ(backdropImage->color.r, 0.0f) << "only the alpha changes";
}

TEST_F(NavTest, ObjectsListedForAViewAreLiftedAboveTheBackdropWhileItShows) {
    auto* hud = engine::CreateObject("Hud", panelRoot);
    auto* coins = engine::CreateObject("Coins", hud);
    auto* gems = engine::CreateObject("Gems", hud);
    engine::CreateObject("Level", hud);
    coins->SetAsLastSibling();
    // Each entry holds the object, the parent it returns to and the content types it is lifted
    // for. Both entries list A, but only the one for Coins lists the overlay.
    blacken->_nonBlockedObjects = {{coins, hud, {"A", "NoInternet"}}, {gems, hud, {"A"}}};

    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    EXPECT_EQ(coins->Parent(), backdrop);
    EXPECT_EQ(gems->Parent(), hud) << "the pass stops at the first object it lifts";

    // With Coins lifted, Hud holds Gems, Level. Closing first puts Coins in front (Coins, Gems,
    // Level) and then Gems (Gems, Coins, Level), so the order from before the lift, with Coins
    // last, does not come back.
    popups().CloseNow();
    EXPECT_EQ(coins->Parent(), hud);
    // Each object not lifted goes back as the first child, in list order: the later one ends first.
    EXPECT_EQ(gems->SiblingIndex(), 0);
    EXPECT_EQ(coins->SiblingIndex(), 1);

    overlays().Open("NoInternet");
    EXPECT_EQ(coins->Parent(), backdrop);
    overlays().Close();
    FramesUntil([&] { return At("OClosed:NoInternet") >= 0; });
    EXPECT_EQ(coins->Parent(), hud);
}

TEST_F(NavTest, AClickUnderAnOverlaysBackdropDoesNotReachTheButtonButALiftedOneStillWorks) {
    panels().Open("Game");
    // Both anchors sit at the parent's zero corner, so the anchored position is a plain offset
    // from it and the same numbers serve as click points below.
    auto makeButton = [&](const char* name, engine::Vector2 at) {
        auto* object = engine::CreateObject(name, &game->Owner());
        auto* rect = object->AddComponent<engine::RectTransform>();
        rect->anchorMin = rect->anchorMax = {0, 0};
        rect->anchoredPosition = at;
        rect->sizeDelta = {100, 100};
        object->AddComponent<engine::Image>();
        return object->AddComponent<engine::Button>();
    };
    auto* play = makeButton("Play", {200, 200});
    auto* shop = makeButton("Shop", {600, 200});
    int plays = 0, shops = 0;
    play->onClick.Subscribe([&] { ++plays; });
    shop->onClick.Subscribe([&] { ++shops; });
    blacken->_nonBlockedObjects = {{&shop->Owner(), &game->Owner(), {"NoInternet"}}};
    auto& input = app->Service<engine::UiInput>();
    auto click = [&](engine::Vector2 at) {
        input.PointerDown(0, at);
        input.PointerUp(0, at);
        Frames(1);
    };
    // Shows first that both buttons can be hit. Otherwise a count of plays that stays at 1 under
    // the overlay could just mean that the click missed.
    click({200, 200});
    click({600, 200});
    ASSERT_EQ(plays, 1) << "reachable before";
    ASSERT_EQ(shops, 1);

    overlays().Open(std::make_shared<OverlayParams>("NoInternet", false, true, false));
    click({200, 200});
    click({600, 200});
    EXPECT_EQ(plays, 1) << "the backdrop takes the click";
    EXPECT_EQ(shops, 2) << "lifted above the backdrop";

    overlays().Close();
    click({200, 200});
    EXPECT_EQ(plays, 2);
}

TEST_F(NavTest, TheBackButtonClosesAClosablePopupAndGoesBackToTheMainMenuInOnePress) {
    panels().Open("Game");
    popups().Register("A");
    FramesUntil([&] { return At("POpened:A") >= 0; });
    Nav::HandleEscapeButton();
    // The press starts two things that need not end in the same frame, the close of the popup and
    // the move to the main menu, so the wait asks for both.
    FramesUntil([&] { return At("PClosed:A") >= 0 && At("NOpening:MainMenuPanel") >= 0; });
    EXPECT_GE(At("NClosed:Game"), 0);
    EXPECT_LE(At("NClosed:Game"), At("PClosed:A")) << "both from the same press";

    // A popup without a close button stays; the panel still changes.
    trace.clear();
    panels().ChangePanel("Game");
    Frames(2);
    popups().Open("NoButton");
    Nav::HandleEscapeButton();
    Frames(30);
    EXPECT_TRUE(Showing("NoButton"));
    EXPECT_EQ(panels().ActivePanelView()->ContentType, CommonContentTypes::MainMenuPanel);
}

TEST_F(NavTest, TwoBackPressesOnTheMainMenuLessThanASecondApartQuit) {
    int quits = 0;
    Nav::SetQuitHandler([&] { ++quits; });
    panels().Open(CommonContentTypes::MainMenuPanel);
    struct Case {
        double secondsBetween;
        bool quits;
    };
    // The limit is exclusive: 0.98 s is 49 frames and quits, 1.0 s is 50 frames and does not.
    for (const Case& c : {Case{0.98, true}, Case{1.0, false}, Case{3.0, false}}) {
        // 60 frames are 1.2 s, more than the limit, so the last press of the previous case cannot
        // pair with the first one here.
        Frames(60);  // well past any earlier press
        quits = 0;
        Nav::HandleEscapeButton();
        EXPECT_EQ(quits, 0) << "a first press only records the time";
        const auto first = Nav::LastQuitRequested();
        // Adding 0.5 rounds to the nearest frame count. A quotient that lands just below 49 would
        // otherwise lose a frame in the cast.
        Frames(static_cast<int>(c.secondsBetween / kFrame + 0.5));
        Nav::HandleEscapeButton();
        EXPECT_EQ(quits, c.quits ? 1 : 0) << c.secondsBetween;
        if (!c.quits) {
            EXPECT_GT(Nav::LastQuitRequested(), first) << "a late press records the time again";
        }
    }
    EXPECT_EQ(panels().ActivePanelView()->ContentType, CommonContentTypes::MainMenuPanel);

    // A null handler brings back the default. The 60 frames again keep earlier presses out, and
    // the two presses that follow have no tick between them, so they are zero seconds apart and
    // within the limit.
    Nav::SetQuitHandler(nullptr);
    Frames(60);
    Nav::HandleEscapeButton();
    Nav::HandleEscapeButton();
    EXPECT_TRUE(app->QuitRequested()) << "by default a quit asks the front end to end its frame loop";
}

TEST_F(NavTest, NavFindsTheNextManagerOnceTheCachedOneIsDestroyedAndForgetsEverythingOnRestart) {
    EXPECT_EQ(Nav::Panel(), &panels());
    engine::Destroy(navigation->PanelManager.Get());
    Frames(1);
    EXPECT_EQ(Nav::Panel(), nullptr);
    auto* replacement = engine::CreateObject("Panels2")->AddComponent<PanelManager>();
    EXPECT_EQ(Nav::Panel(), replacement);

    int quits = 0;
    Nav::SetQuitHandler([&] { ++quits; });
    // This lookup fills the cache before the restart; without it, the new manager would be found
    // even if nothing had been forgotten.
    ASSERT_NE(Nav::Popup(), nullptr);  // cached
    Restart();
    EXPECT_EQ(Nav::LastQuitRequested(), Nav::TimePoint(VantorUtilities::DateTimeExtensions::MinValue));
    EXPECT_EQ(Nav::Popup(), &popups());
    // Restart builds the scene but not the views that SetUp added, so the main menu has to be
    // added again and given a frame.
    AddPanel(CommonContentTypes::MainMenuPanel);
    Frames(1);
    panels().Open(CommonContentTypes::MainMenuPanel);
    Nav::HandleEscapeButton();
    Nav::HandleEscapeButton();
    // Two presses with no time between them on the main menu are a quit, so a handler that
    // survived the restart would have counted 1.
    EXPECT_EQ(quits, 0) << "the old quit handler is gone";
}

}  // namespace
