// Panels and overlays through their managers, and what every manager shares.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "navigation/navigation_fixture.hpp"

namespace {

using engine::LogChannel;
using namespace VantorNavigation;
using testing_support::NavigationTest;
using testing_support::TestOverlay;
using testing_support::TestPanel;

// A panel that reports opened, and closed with success.
class ReportingPanel : public PanelView {
public:
    // Reports opened within the call, so a manager has heard it by the time its own Open returns.
    // The base Open goes first because it takes the parameters.
    void Open(std::shared_ptr<PanelParams> panelParams) override {
        PanelView::Open(std::move(panelParams));
        OnOpened();
    }
    // IsSuccess has to be set before the base Close, since the close callback receives it: this
    // panel closes with true, a plain TestPanel with false.
    void Close() override {
        IsSuccess = true;
        PanelView::Close();
    }
};

// A panel that reports opened only when told to.
class LatePanel : public PanelView {
public:
    void Report() { OnOpened(); }
};

class ContentManagersTest : public NavigationTest {
public:
    // Views are added before the first frame because the class index used by GetDefinition holds
    // only those present at start. Recording begins last, so a trace starts empty while the frame
    // counter already stands at 1.
    void SetUp() override {
        NavigationTest::SetUp();
        game = AddPanel("Game");
        menu = AddPanel<ReportingPanel>("Menu");
        AddOverlay("Loading");
        AddOverlay("NoInternet");
        Frames(1);
        Record();
    }
    TestPanel* game = nullptr;
    ReportingPanel* menu = nullptr;
};

TEST_F(ContentManagersTest, ChangePanelClosesAtOnceAndOpensOneFixedStepInRealTimeLater) {
    struct Case {
        float fixedStep;
        float timeScale;
        int frames;  // of 0.02 s
    };
    // The delay follows the fixed step: 0.1 s in frames of 0.02 s gives 5 frames. The last case
    // stops scaled time, and the panel must still open after one frame, which shows that the wait
    // runs in real time.
    for (const Case& c : {Case{0.02f, 1.0f, 1}, Case{0.1f, 1.0f, 5}, Case{0.02f, 0.0f, 1}}) {
        // Closes the menu left active by the previous case; on the first pass there is none. The
        // two frames let pending work finish before the trace is cleared.
        panels().Close();
        Frames(2);
        panels().Open("Game");
        trace.clear();
        std::vector<bool> closes;
        panels().ActiveParams()->CloseCallback = nullptr;
        game->CloseCallback = [&](bool isSuccess) { closes.push_back(isSuccess); };
        engine::Time::SetFixedDeltaTime(c.fixedStep);
        engine::Time::SetTimeScale(c.timeScale);

        panels().ChangePanel("Menu");
        const auto changed = Frame();
        EXPECT_EQ(Trace(), "NClosed:Game@" + std::to_string(changed)) << "closed inside the call, nothing opened";
        EXPECT_EQ(panels().ActiveView(), nullptr);
        EXPECT_FALSE(game->Owner().ActiveSelf());
        EXPECT_EQ(closes, std::vector<bool>{false});
        EXPECT_EQ(panels().PreviousPanelView(), game);
        // With the 0.1 s step this runs 4 frames in which nothing may open, and the single frame
        // after it brings the opening as the fifth. In the one-frame cases it runs none.
        Frames(c.frames - 1);
        EXPECT_EQ(At("NOpening:Menu"), -1) << c.fixedStep;
        Frames(1);
        EXPECT_EQ(At("NOpening:Menu"), changed + c.frames) << c.fixedStep;
        EXPECT_EQ(panels().ActivePanelView(), menu);
        EXPECT_TRUE(menu->Owner().ActiveSelf());
        // Restored here because the next case closes and settles before it sets its own clock, and
        // a time scale of 0 would carry over into that.
        engine::Time::SetFixedDeltaTime(0.02f);
        engine::Time::SetTimeScale(1.0f);
    }
}

TEST_F(ContentManagersTest, ChangePanelToTheActiveTypeDoesNothingAndWithNoneActiveOpensAtOnce) {
    panels().ChangePanel("Game");
    EXPECT_EQ(panels().ActivePanelView(), game) << "opened inside the call";
    auto first = panels().ActiveParams();
    panels().ChangePanel(std::make_shared<PanelParams>("Game"));
    Frames(5);
    EXPECT_EQ(panels().ActiveParams(), first) << "not reopened, even with other parameters";
    // There is one opening, at frame 1, the only frame SetUp ran; the 5 frames here added nothing.
    // No NOpened follows because a TestPanel does not report opened by itself.
    EXPECT_EQ(Trace(), "NOpening:Game@1");

    log->Clear();
    // Open, unlike ChangePanel, refuses while a panel is active: it returns null, logs the error
    // and leaves the active panel alone.
    EXPECT_EQ(panels().Open("Menu"), nullptr);
    EXPECT_TRUE(
        log->Contains(LogChannel::Error, "[PanelManager] : Game is ALREADY opened. Close it or use ChangePanel"));
    EXPECT_EQ(panels().ActivePanelView(), game);
    EXPECT_TRUE(game->Owner().ActiveSelf());
}

TEST_F(ContentManagersTest, EventsComeInOrderAndClosedListenersFindTheManagerFree) {
    std::vector<std::string> events;
    panels().ActiveViewChanged.Subscribe([&](const std::string& t) { events.push_back("ActiveViewChanged:" + t); });
    panels().Opening.Subscribe([&](const std::string& t) { events.push_back("Opening:" + t); });
    panels().Opened.Subscribe([&](const std::string& t) { events.push_back("Opened:" + t); });
    panels().Closing.Subscribe([&](const std::string& t) { events.push_back("Closing:" + t); });
    panels().Closed.Subscribe([&](const std::string& t) {
        events.push_back("Closed:" + t);
        EXPECT_EQ(panels().ActiveView(), nullptr);
        EXPECT_FALSE(panels().CompareActiveContentType(t));
        // Opening inside the Closed listener nests the Game events in the close of Menu, so they
        // stand after Closed:Menu in the expected list. This works because the manager gives up
        // its active view before it raises Closed.
        EXPECT_NE(panels().Open("Game"), nullptr) << "free to open something else";
    });
    std::vector<bool> closes;
    auto params = std::make_shared<PanelParams>("Menu");
    params->CloseCallback = [&](bool isSuccess) { closes.push_back(isSuccess); };
    int opens = 0;
    params->OpenCallback = [&] { ++opens; };

    EXPECT_FALSE(panels().CompareActiveContentType("Menu"));
    panels().Open(params);
    EXPECT_TRUE(panels().CompareActiveContentType("Menu"));
    EXPECT_TRUE(log->Contains(LogChannel::Info, "[ContentManagerBase] : Content Opened: Menu"));
    menu->OnOpened();  // a second report no longer reaches the manager
    panels().Close();
    EXPECT_EQ(events, (std::vector<std::string>{"Opening:Menu", "ActiveViewChanged:Menu", "Opened:Menu", "Closing:Menu",
                                                "Closed:Menu", "Opening:Game", "ActiveViewChanged:Game"}));
    // The callback runs on both reports, the one inside Open and the direct one above, whereas the
    // manager raises Opened for the first alone.
    EXPECT_EQ(opens, 2);
    // The menu's own Close reports nothing; the manager then reports for it, once.
    EXPECT_EQ(closes, std::vector<bool>{true});
    EXPECT_EQ(panels().ActivePanelView(), game);
}

TEST_F(ContentManagersTest, CloseAndDoRunsTheLatestActionOneFixedStepAfterTheClose) {
    int runs = 0;
    panels().CloseAndDo([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "nothing active: at once";
    panels().CloseAndDo(nullptr);  // nothing active, no action: nothing

    std::vector<std::string> ran;
    panels().Open("Game");
    overlays().Open("Loading");
    Frames(20);
    // The first call starts the close. The next two arrive while it is still running and touch
    // only the pending action: "second" replaces "first", and null replaces nothing.
    overlays().CloseAndDo([&] { ran.push_back("first"); });
    overlays().CloseAndDo([&] { ran.push_back("second"); });
    overlays().CloseAndDo(nullptr);  // keeps the pending one
    FramesUntil([&] { return At("OClosed:Loading") >= 0; });
    const auto closed = Frame();
    EXPECT_TRUE(ran.empty());
    Frames(1);
    EXPECT_EQ(ran, std::vector<std::string>{"second"}) << "one fixed step after " << closed;
    Frames(5);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ContentManagersTest, DefinitionsAndTheirFailures) {
    auto* other = AddPanel("Other");  // after start: not in the class index
    log->Clear();
    panels().AddDefinition("Menu", other);
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[ContentManagerBase] : Menu alreadys EXISTS in definitions!"));
    EXPECT_EQ(panels().GetPanelView("Menu"), menu);

    // The third argument names a variation, a separate set of definitions. An unknown one is
    // created with a warning, but its entries stay out of what Definitions() returns.
    panels().AddDefinition("Night", other, "Night");
    EXPECT_TRUE(
        log->Contains(LogChannel::Warning, "[ContentManagerBase] : Variation Night does not exist. Adding new."));
    EXPECT_TRUE(panels().Variations.ContainsKey("Night"));
    EXPECT_FALSE(panels().Definitions().ContainsKey("Night")) << "only Default is ever selected";

    EXPECT_EQ(panels().GetDefinition<ReportingPanel>(), menu);
    EXPECT_THROW(panels().GetDefinition<TestOverlay>(), std::out_of_range);
    // A try block instead of EXPECT_THROW lets the message be checked too. The panel lookup throws
    // invalid_argument where the overlay lookup below throws out_of_range, so a handler for one
    // type does not cover both.
    try {
        panels().GetPanelView("Nope");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Content type Nope is not defined as a panel!");
    }
    EXPECT_THROW(overlays().GetOverlayView("Nope"), std::out_of_range);
    EXPECT_EQ(overlays().GetOverlayView("Loading")->ContentType, "");

    struct Case {
        std::function<void()> act;
        std::string line;
    };
    // Each manager knows only its own definitions: Game is a panel type, so the overlay manager
    // does not find it. The log is cleared per case because two cases expect the same line.
    for (const Case& c : std::vector<Case>{
             {[&] { panels().Open(std::shared_ptr<PanelParams>()); },
              "[ContentManagerBase] : Content Params could NOT be found!"},
             {[&] { panels().Open("Nope"); }, "[ContentManagerBase] : Content Definition could NOT be found!"},
             {[&] { overlays().Open("Game"); }, "[ContentManagerBase] : Content Definition could NOT be found!"},
             {[&] { overlays().CloseButtonClicked(); }, "[ContentManagerBase] : ActivePopupView is NULL!"},
         }) {
        log->Clear();
        c.act();
        EXPECT_TRUE(log->Contains(LogChannel::Error, c.line)) << c.line;
        EXPECT_EQ(panels().ActiveView(), nullptr);
        EXPECT_EQ(overlays().ActiveView(), nullptr);
    }
    EXPECT_TRUE(trace.empty()) << Trace();
}

TEST_F(ContentManagersTest, AnOverlayIsRefusedByTypeWhileAnotherIsActiveButTakesOverByParameters) {
    auto* loading = overlays().Open("Loading");
    ASSERT_NE(loading, nullptr);
    log->Clear();
    EXPECT_EQ(overlays().Open("NoInternet"), nullptr);
    EXPECT_TRUE(
        log->Contains(LogChannel::Error,
                      "[ContentManagerBase] : Can NOT open NoInternet overlay because Loading is ALREADY active!"));
    EXPECT_EQ(overlays().ActiveOverlayView(), loading);

    // Opening by parameters skips the refusal seen above. Loading stays switched on but is no
    // longer tracked: the Close below reaches NoInternet alone, and the active view then becomes
    // null instead of going back to Loading.
    auto* noInternet = overlays().Open(std::make_shared<OverlayParams>("NoInternet"));
    ASSERT_NE(noInternet, nullptr);
    EXPECT_EQ(overlays().ActiveOverlayView(), noInternet);
    EXPECT_TRUE(loading->Owner().ActiveSelf()) << "replaced as the active view without being closed";
    overlays().Close();
    FramesUntil([&] { return At("OClosed:NoInternet") >= 0; });
    EXPECT_EQ(overlays().PreviousOverlayView(), noInternet);
    EXPECT_EQ(overlays().ActiveView(), nullptr);
}

TEST_F(ContentManagersTest, AViewOpenedAgainBeforeItReportedIsHeardOnce) {
    // A panel opened, closed and opened again before it ever reports opened.
    auto* late = AddPanel<LatePanel>("Late");
    panels().Open("Late");
    panels().Close();
    panels().Open("Late");
    log->Clear();
    late->Report();
    // There were two opens but one report. A listener left on the view by the first Open would
    // hear the report as well and raise both counts to 2.
    EXPECT_EQ(Times("NOpened:Late"), 1u) << Trace();
    EXPECT_EQ(log->Count(LogChannel::Info, "[ContentManagerBase] : Content Opened: Late"), 1u);

    // An overlay opened again over itself by parameters, then closed.
    log->Clear();
    overlays().Open(std::make_shared<OverlayParams>("Loading"));
    overlays().Open(std::make_shared<OverlayParams>("Loading"));
    FramesUntil([&] { return At("OOpened:Loading") >= 0; });
    overlays().Close();
    FramesUntil([&] { return At("OClosed:Loading") >= 0; });
    // Two spare frames give a repeated close report time to show up in the counts below.
    Frames(2);
    EXPECT_EQ(Times("OOpened:Loading"), 1u) << Trace();
    EXPECT_EQ(Times("OClosed:Loading"), 1u);
    EXPECT_EQ(log->Count(LogChannel::Error, "[ContentManagerBase] : ActiveView is NULL!"), 0u);
}

}  // namespace
