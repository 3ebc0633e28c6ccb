// Views: scale animations, the close button, reports, and the asynchronous popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "navigation/async_popup_view.hpp"
#include "navigation/navigation_fixture.hpp"
#include "runtime/coroutine_controller.hpp"

namespace {

using engine::LogChannel;
using namespace VantorNavigation;
using testing_support::NavigationTest;
using testing_support::TestOverlay;
using testing_support::TestPopup;

// Reads x alone, so the scale checks say nothing about y and z.
float ScaleOf(const engine::Component& view) { return view.Owner().GetTransform().LocalScale().x; }

// Content that is ready when the test says so; conditions the test sets.
class ShopPopup : public AsyncPopupView {
public:
    // Read again at each check of the content wait. A test that opens the popup more than once
    // must set it back to false in between.
    bool ready = false;
    bool allowed = true;
    int conditionChecks = 0;
    // The parameters passed to the condition check; null when the popup was opened with plain
    // PopupParams.
    std::shared_ptr<AsyncPopupParams> checkedWith;

protected:
    bool CheckRequiredConditions(std::shared_ptr<AsyncPopupParams> params) override {
        ++conditionChecks;
        checkedWith = std::move(params);
        return allowed;
    }
    // Passes an engine::Ref instead of the raw pointer, because the routine can still be waiting
    // when the view is destroyed.
    engine::Routine InitializeContent() override { return Prepare(engine::Ref<ShopPopup>(this)); }

private:
    // Static, so the coroutine holds no hidden this; the Ref, taken by value, is its one link to
    // the view.
    static engine::Routine Prepare(engine::Ref<ShopPopup> self) {
        // A named wait: g++ 12 destroys non-trivial temporaries of a co_yield operand twice.
        engine::WaitUntil untilReady{[self] { return !self || self->ready; }};
        co_yield std::move(untilReady);
    }
};

class ViewsTest : public NavigationTest {
public:
    void SetUp() override {
        NavigationTest::SetUp();
        popup = AddPopup("A");
        AddPopup("B");
        overlay = AddOverlay("NoInternet");
        AddOverlay(CommonContentTypes::LoadingOverlay, false);
        shop = AddPopup<ShopPopup>("Shop");
        Frames(1);
        Record();
    }
    // Counts inactive parents too, whereas CloseButtonShown below reads the button's own flag. A
    // button can therefore count as shown inside a hidden view.
    bool Visible(const engine::Component& view) const { return view.Owner().ActiveInHierarchy(); }
    bool CloseButtonShown(const PopupView& view) const { return view.CloseButton->Owner().ActiveSelf(); }
    // Ticks until the event, recording the view's smallest and largest scale on the way.
    std::pair<float, float> ScaleRangeUntil(const engine::Component& view, const std::string& label) {
        // The scale before the first tick belongs to the range, so a starting value of 0.3 is not
        // missed.
        float lo = ScaleOf(view), hi = ScaleOf(view);
        FramesUntil([&] {
            // Samples before it looks for the label, so the scale in the event's own frame is
            // counted as well.
            lo = std::min(lo, ScaleOf(view));
            hi = std::max(hi, ScaleOf(view));
            return At(label) >= 0;
        });
        return {lo, hi};
    }

    TestPopup* popup = nullptr;
    TestOverlay* overlay = nullptr;
    ShopPopup* shop = nullptr;
};

TEST_F(ViewsTest, APopupGrowsFromPointThreeAfterAnAnimatedCloseAndStaysAtOneAfterAnImmediateOne) {
    popups().Register("A");
    ScaleRangeUntil(*popup, "POpened:A");
    EXPECT_FLOAT_EQ(ScaleOf(*popup), 1.0f);

    popups().Close();
    ScaleRangeUntil(*popup, "PClosed:A");
    EXPECT_FLOAT_EQ(ScaleOf(*popup), 0.3f);
    EXPECT_FALSE(Visible(*popup));

    // The first opening left POpened:A in the trace, which would end the next waits at once.
    trace.clear();
    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    EXPECT_FLOAT_EQ(ScaleOf(*popup), 0.3f) << "the next opening starts where the close ended";
    auto [lo, hi] = ScaleRangeUntil(*popup, "POpened:A");
    EXPECT_FLOAT_EQ(lo, 0.3f);
    EXPECT_GT(hi, 1.0f) << "out-back overshoots";
    EXPECT_FLOAT_EQ(ScaleOf(*popup), 1.0f);

    popups().CloseNow();
    EXPECT_FALSE(Visible(*popup)) << "at once";
    // An immediate close leaves the scale at 1 rather than 0.3, so the next opening runs from 1 to
    // 1 and shows no change.
    EXPECT_FLOAT_EQ(ScaleOf(*popup), 1.0f);
    trace.clear();
    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    std::tie(lo, hi) = ScaleRangeUntil(*popup, "POpened:A");
    EXPECT_FLOAT_EQ(lo, 1.0f) << "no scale change";
    EXPECT_FLOAT_EQ(hi, 1.0f);
}

TEST_F(ViewsTest, AnOverlayAlwaysGrowsFromPointThreeOrSitsAtOneWithoutAnimation) {
    // The second animated round shows that reopening starts at 0.3 again. The last round follows a
    // close that ended at 0.3, so its 1.0 has to be set by the opening itself.
    for (bool animated : {true, true, false}) {
        trace.clear();
        overlays().Open(std::make_shared<OverlayParams>("NoInternet", false, true, animated));
        // Read before a frame passes: the starting scale is set inside the call to Open.
        EXPECT_FLOAT_EQ(ScaleOf(*overlay), animated ? 0.3f : 1.0f);
        EXPECT_EQ(At("OOpened:NoInternet") >= 0, !animated) << "without animation it reports opened at once";
        ScaleRangeUntil(*overlay, "OOpened:NoInternet");
        EXPECT_FLOAT_EQ(ScaleOf(*overlay), 1.0f);
        overlays().Close();
        ScaleRangeUntil(*overlay, "OClosed:NoInternet");
        EXPECT_FLOAT_EQ(ScaleOf(*overlay), animated ? 0.3f : 1.0f);
        EXPECT_FALSE(Visible(*overlay));
    }
}

TEST_F(ViewsTest, TheCloseButtonShowsOnlyWhileFullyOpenAndClosesThroughTheManager) {
    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    EXPECT_FALSE(CloseButtonShown(*popup)) << "hidden for the opening animation";
    popup->CloseButton->onClick.Raise();
    Frames(3);
    EXPECT_EQ(At("PClosed:A"), -1) << "a hidden button does nothing";

    FramesUntil([&] { return At("POpened:A") >= 0; });
    EXPECT_TRUE(CloseButtonShown(*popup));
    // One subscriber matters, as a doubled subscription would turn one click into two closes.
    EXPECT_EQ(popup->CloseButton->onClick.SubscriberCount(), 1u);
    popup->CloseButton->onClick.Raise();
    EXPECT_FALSE(CloseButtonShown(*popup)) << "hidden for the closing animation";
    // The view lets go of the button as soon as the close begins, so a second click during the
    // closing animation reaches nobody.
    EXPECT_EQ(popup->CloseButton->onClick.SubscriberCount(), 0u);
    FramesUntil([&] { return At("PClosed:A") >= 0; });
    EXPECT_GE(At("PClosed:A"), 0);

    overlays().Open("NoInternet");
    FramesUntil([&] { return At("OOpened:NoInternet") >= 0; });
    overlay->CloseButton->onClick.Raise();
    FramesUntil([&] { return At("OClosed:NoInternet") >= 0; });
    EXPECT_GE(At("OClosed:NoInternet"), 0);
}

TEST_F(ViewsTest, AnAsyncPopupShowsTheLoadingOverlayUntilItsContentIsReady) {
    std::vector<bool> closes;
    auto params = std::make_shared<AsyncPopupParams>("Shop");
    params->CloseCallback = [&](bool isSuccess) { closes.push_back(isSuccess); };
    popups().Register(params);
    FramesUntil([&] { return At("POpening:Shop") >= 0; });
    // The pointers are compared: the condition check gets the caller's own object and not a copy.
    EXPECT_EQ(shop->checkedWith, params);
    EXPECT_EQ(overlays().ActiveView()->ContentType, CommonContentTypes::LoadingOverlay);
    EXPECT_FALSE(overlays().ActiveOverlayView()->OverlayParams->AnimationEnabled);
    EXPECT_FALSE(Visible(*shop)) << "off while the content is prepared";
    Frames(50);
    EXPECT_FALSE(Visible(*shop));

    shop->ready = true;
    FramesUntil([&] { return At("POpened:Shop") >= 0; });
    // The fixture used frame 1, so the registration opens the popup at the end of frame 2,
    // together with the overlay that needs no animation. The last two frames depend on waits and
    // animations and are filled in from the trace; the string still fixes the order and rules out
    // further events.
    EXPECT_EQ(Trace(), "POpening:Shop@2 OOpening:LoadingOverlay@2 OOpened:LoadingOverlay@2 OClosed:LoadingOverlay@" +
                           std::to_string(At("OClosed:LoadingOverlay")) + " POpened:Shop@" +
                           std::to_string(At("POpened:Shop")));
    EXPECT_TRUE(Visible(*shop));
    EXPECT_EQ(overlays().ActiveView(), nullptr);
    popups().Close();
    FramesUntil([&] { return At("PClosed:Shop") >= 0; });
    // Closing through the manager reports false, and does so once.
    EXPECT_EQ(closes, std::vector<bool>{false});
}

TEST_F(ViewsTest, AnAsyncPopupOpenedWithPlainParametersLosesItsCallbacks) {
    int calls = 0;
    auto params = std::make_shared<PopupParams>("Shop");
    params->CloseCallback = [&](bool) { ++calls; };
    params->OpenCallback = [&] { ++calls; };
    popups().Register(params);
    FramesUntil([&] { return At("OOpening:LoadingOverlay") >= 0; });
    EXPECT_EQ(shop->checkedWith, nullptr) << "the conditions get nothing for plain parameters";
    ASSERT_NE(shop->PopupParams, nullptr);
    // The view makes async parameters of its own for a plain object. The callbacks are not carried
    // over, so calls stays 0 through both the opening and the close.
    EXPECT_NE(shop->PopupParams.get(), params.get());
    EXPECT_EQ(shop->PopupParams->LoadingOverlayContentType, "LoadingOverlay");
    shop->ready = true;
    FramesUntil([&] { return At("POpened:Shop") >= 0; });
    popups().CloseNow();
    EXPECT_EQ(calls, 0);
}

TEST_F(ViewsTest, TheWaitTimerClosesAnAsyncPopupWhoseContentIsLate) {
    struct Case {
        int waitSeconds;
        double closedNotBefore;  // seconds after the open
    };
    // The timer is checked every 0.1 s, so a wait of 0 ends within 0.15 s and a wait of 1 ends
    // between 1.0 and 1.15 s.
    for (const Case& c : {Case{0, 0.0}, Case{1, 1.0}}) {
        trace.clear();
        // The finish message of the previous case would otherwise end this case's wait for it at
        // once.
        log->Clear();
        popups().Register(std::make_shared<AsyncPopupParams>("Shop", c.waitSeconds));
        FramesUntil([&] { return At("POpening:Shop") >= 0; });
        // Both readings come from the engine's clock, so the difference is time passed by ticks
        // and not the time the test takes to run.
        const auto opened = engine::Time::UtcNow();
        const std::string finished = "[AsyncPopupView] : Waiting timer has finished. Closing popup!";
        FramesUntil([&] { return log->Contains(LogChannel::Info, finished); });
        const double waited = std::chrono::duration<double>(engine::Time::UtcNow() - opened).count();
        EXPECT_GT(waited, c.closedNotBefore) << c.waitSeconds;
        EXPECT_LT(waited, c.closedNotBefore + 0.15) << "checked every 0.1 s";
        EXPECT_GE(At("OClosed:LoadingOverlay"), 0) << "the loading overlay closes with it";
        FramesUntil([&] { return At("PClosed:Shop") >= 0; });
        EXPECT_FALSE(Visible(*shop));
        // A content or timer routine left in the scheduler could still act on the closed popup.
        for (const auto& [key, routine] : VantorUtilities::CoroutineController::Coroutines)
            EXPECT_EQ(key.find("AsyncPopupView"), std::string::npos) << "stopped: " << key;
        shop->ready = true;  // too late: nothing opens
        Frames(10);
        EXPECT_EQ(At("POpened:Shop"), -1);
        // The next case needs content that is late again.
        shop->ready = false;
    }
}

TEST_F(ViewsTest, AnAsyncPopupWhoseConditionsFailClosesItselfAndTheLineGoesOn) {
    shop->allowed = false;
    popups().Register("Shop");
    popups().Register("B", NavigationType::Queue);
    // B opening is the proof that the line went on: it was registered behind Shop and can show
    // only after Shop has closed.
    FramesUntil([&] { return At("POpening:B") >= 0; });
    EXPECT_EQ(shop->conditionChecks, 1);
    EXPECT_GE(At("PClosed:Shop"), 0);
    // The conditions come before the loading overlay, so a refusal must not let the overlay flash
    // up.
    EXPECT_EQ(At("OOpening:LoadingOverlay"), -1);
    EXPECT_EQ(At("POpened:Shop"), -1);
}

TEST_F(ViewsTest, AnAsyncPopupIgnoresItsCloseButtonUntilOpened) {
    // Gives the popup a button built by the test, so the test can switch its object on while the
    // content is still loading.
    shop->CloseButton = nullptr;
    auto* button = engine::CreateObject("ShopClose", &shop->Owner());
    button->AddComponent<engine::RectTransform>();
    shop->CloseButton = button->AddComponent<engine::Button>();
    popups().Register("Shop");
    FramesUntil([&] { return At("POpening:Shop") >= 0; });
    button->SetActive(true);  // shown by hand: still ignored
    // Called directly and not through onClick, so what is tested is the method's own refusal and
    // not a missing subscription.
    shop->CloseButtonClicked();
    Frames(20);
    EXPECT_EQ(At("PClosed:Shop"), -1);
    shop->ready = true;
    FramesUntil([&] { return At("POpened:Shop") >= 0; });
    shop->CloseButtonClicked();
    FramesUntil([&] { return At("PClosed:Shop") >= 0; });
    EXPECT_GE(At("PClosed:Shop"), 0);
}

TEST_F(ViewsTest, ACloseButtonReplacedOrClearedWhileOpenLetsGoOfTheView) {
    struct Case {
        bool popup;
        bool replaced;
    };
    int n = 0;
    // Covers both view kinds with both changes. Each case destroys its view, so the running number
    // gives the next one a fresh type: Popup0, Popup1, Overlay2, Overlay3.
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        const std::string type = (c.popup ? "Popup" : "Overlay") + std::to_string(n++);
        SCOPED_TRACE(type + (c.replaced ? " replaced" : " cleared"));
        ContentBase* view = nullptr;
        // Points at the CloseButton member inside the view, so it must not be used once the view
        // is destroyed.
        engine::Ref<engine::Button>* slot = nullptr;
        if (c.popup) {
            auto* p = AddPopup(type);
            view = p;
            slot = &p->CloseButton;
            popups().Open(type);
        } else {
            auto* o = AddOverlay(type);
            view = o;
            slot = &o->CloseButton;
            overlays().Open(type);
        }
        FramesUntil([&] { return At((c.popup ? "POpened:" : "OOpened:") + type) >= 0; });
        engine::Ref<engine::Button> old = *slot;
        // Without a subscription at this point, the later checks would pass without proving
        // anything.
        ASSERT_TRUE(old->onClick.HasSubscribers());
        old->Owner().SetParent(uiRoot);  // it outlives the view
        *slot = c.replaced ? engine::CreateObject("NewClose", &view->Owner())->AddComponent<engine::Button>() : nullptr;

        old->onClick.Raise();
        Frames(20);
        EXPECT_TRUE(view->Owner().ActiveSelf()) << "a button that is no longer the view's does not close it";
        // The second half of the test: the old button lives on under uiRoot, and a click on it
        // must not call into a view that no longer exists.
        engine::Destroy(&view->Owner());
        Frames(2);
        old->onClick.Raise();  // reached into the destroyed view
        EXPECT_FALSE(old->onClick.HasSubscribers());
    }
}

}  // namespace
