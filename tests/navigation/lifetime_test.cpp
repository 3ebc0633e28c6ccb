// Managers and views destroyed in the middle of their work: nothing of theirs runs afterwards and
// nobody keeps a dangling reference to them (run under the address sanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/time.hpp"
#include "navigation/async_popup_view.hpp"
#include "navigation/i_panel_animations_handler.hpp"
#include "navigation/navigation_fixture.hpp"

namespace {

using namespace VantorNavigation;
using testing_support::NavigationTest;

// Content that never gets ready on its own; it reads the view on every frame.
class SlowPopup : public AsyncPopupView {
public:
    int steps = 0;

protected:
    engine::Routine InitializeContent() override {
        for (;;) {
            ++steps;
            co_yield engine::NextFrame{};
        }
    }
};

class AnimatedPanel : public PanelView, public IPanelAnimationsHandler {
public:
    bool IsAnimationsFinished() const override { return false; }
};

class LifetimeTest : public NavigationTest {
public:
    void SetUp() override {
        NavigationTest::SetUp();
        for (const char* type : {"A", "B", "Rate"}) AddPopup(type);
        slow = AddPopup<SlowPopup>("Slow");
        AddOverlay(CommonContentTypes::LoadingOverlay, false);
        AddPanel("Game");
        AddPanel("Menu");
        intro = AddPanel<AnimatedPanel>("Intro");
        popups()._panelBlackListDictionary.Add("Game", {"Rate"});
        Frames(1);
        Record();
    }
    SlowPopup* slow = nullptr;
    AnimatedPanel* intro = nullptr;
};

TEST_F(LifetimeTest, APopupManagerDestroyedWhileItsPopupClosesAndItsLineWaits) {
    int closes = 0;
    auto a = std::make_shared<PopupParams>("A");
    a->CloseCallback = [&](bool) { ++closes; };
    popups().Register(a);
    popups().Register("B", NavigationType::Queue);
    FramesUntil([&] { return At("POpened:A") >= 0; });
    popups().Close();  // the closing animation runs on
    engine::Ref<engine::SceneObject> aObject(&popups().ActivePopupView()->Owner());
    engine::Destroy(navigation->PopupManager.Get());
    Frames(60);

    EXPECT_EQ(Nav::Popup(), nullptr);
    EXPECT_EQ(closes, 1) << "the view still reports to its opener";
    EXPECT_EQ(At("POpening:B"), -1);
    // The panels still work, and their events reach nobody dead.
    panels().Open("Game");
    panels().ChangePanel("Menu");
    Frames(5);
    EXPECT_EQ(panels().ActivePanelView()->ContentType, "Menu");
}

TEST_F(LifetimeTest, APopupViewDestroyedWhileShowingLeavesTheLineFreeForTheNextRegistration) {
    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    engine::Destroy(&popups().ActivePopupView()->Owner());
    Frames(60);
    EXPECT_EQ(popups().ActiveView(), nullptr);
    EXPECT_EQ(popups().ActiveParams(), nullptr);
    popups().Register("B");
    FramesUntil([&] { return Showing("B"); });
    EXPECT_TRUE(Showing("B"));
}

TEST_F(LifetimeTest, APopupDestroyedWhileItShowsCountsAsClosedAndTheLineGoesOn) {
    popups().Register("A");
    popups().Register("B", NavigationType::Queue);
    FramesUntil([&] { return At("POpened:A") >= 0; });
    engine::Destroy(&popups().ActivePopupView()->Owner());
    FramesUntil([&] { return At("POpening:B") >= 0; });
    ASSERT_GE(At("PClosed:A"), 0) << Trace();
    EXPECT_LT(At("PClosed:A"), At("POpening:B"));
    EXPECT_TRUE(backdrop->ActiveSelf());

    FramesUntil([&] { return Showing("B"); });
    engine::Destroy(&popups().ActivePopupView()->Owner());  // the last one, during its opening
    FramesUntil([&] { return At("AllPopupsClosed") >= 0; });
    EXPECT_GE(At("PClosed:B"), 0) << Trace();
    EXPECT_GE(At("AllPopupsClosed"), 0);
    EXPECT_EQ(Times("PClosed:B"), 1u);
    EXPECT_FALSE(backdrop->ActiveSelf()) << "the backdrop goes off with the empty line";
}

TEST_F(LifetimeTest, AnAsyncPopupDestroyedWhileItsContentIsPreparedStopsItsRoutines) {
    popups().Register(std::make_shared<AsyncPopupParams>("Slow", 1));
    FramesUntil([&] { return At("OOpening:LoadingOverlay") >= 0; });
    Frames(5);
    ASSERT_GT(slow->steps, 0);
    engine::Destroy(&slow->Owner());  // never switched on: no destruction hook, only its destructor
    Frames(120);                      // past its time limit
    EXPECT_EQ(popups().ActiveView(), nullptr);
    overlays().Close();
    popups().Register("A");
    FramesUntil([&] { return Showing("A"); });
    EXPECT_TRUE(Showing("A"));
}

TEST_F(LifetimeTest, APanelManagerDestroyedBeforeChangePanelOpensTheNextPanel) {
    panels().Open("Game");
    popups().Register("Rate");  // blacklisted on Game: waits for the next panel
    Frames(5);
    engine::Time::SetFixedDeltaTime(0.1f);  // the destruction at the end of the next frame comes first
    panels().ChangePanel("Menu");
    engine::Destroy(navigation->PanelManager.Get());
    Frames(30);
    EXPECT_EQ(At("NOpening:Menu"), -1) << "the pending open died with its manager";
    EXPECT_EQ(At("POpening:Rate"), -1);
}

TEST_F(LifetimeTest, ThePanelThePopupLineWaitsOnIsDestroyed) {
    panels().Open("Intro");
    popups().Register("A");
    Frames(10);
    EXPECT_TRUE(intro->AllAnimationsFinished.HasSubscribers());
    engine::Destroy(&intro->Owner());
    Frames(2);
    popups().Register("B");  // the line is free again: the panel that held it is gone
    FramesUntil([&] { return popups().ActiveView() != nullptr; });
    EXPECT_TRUE(Showing("B"));
}

TEST_F(LifetimeTest, TheWholeNavigationObjectDestroyedInTheMiddleOfEverything) {
    panels().Open("Game");
    popups().Register("Rate");
    popups().Register(std::make_shared<AsyncPopupParams>("Slow", 1));
    popups().Register("A", NavigationType::Queue);
    FramesUntil([&] { return At("OOpening:LoadingOverlay") >= 0; });
    panels().ChangePanel("Menu");
    engine::Destroy(&navigation->Owner());
    Frames(200);
    EXPECT_EQ(Nav::Panel(), nullptr);
    EXPECT_EQ(Nav::Popup(), nullptr);
    EXPECT_EQ(Nav::Overlay(), nullptr);
    Nav::HandleEscapeButton();  // nothing to reach: nothing happens
}

}  // namespace
