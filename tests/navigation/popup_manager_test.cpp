// The popup manager's waiting line, in engine time.
//
// Timing: a scheduled routine takes its first step one frame after its start, and its end-of-frame wait
// resumes at the end of that same frame. So a registration opens its popup at the end of the next
// frame; a close reopens the line one fixed step (real time) later, and the next entry (or
// AllPopupsClosed) follows at the end of the frame after that.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "navigation/i_panel_animations_handler.hpp"
#include "navigation/navigation_fixture.hpp"
#include "runtime/coroutine_controller.hpp"

namespace {

using engine::LogChannel;
using namespace VantorNavigation;
using testing_support::NavigationTest;

// Keeps the value given to Restore, then hands it on to PopupView::Restore. The any_cast<int>
// throws std::bad_any_cast when info holds another type, so this popup must be restored with an
// int, such as the 42 used below.
class RestorablePopup : public PopupView {
public:
    std::vector<int> restored;
    void Restore(const std::any& info) override {
        restored.push_back(std::any_cast<int>(info));
        PopupView::Restore(info);
    }
};

// A panel whose own animations last as long as the test wants. It starts unfinished, so it holds
// back popups until the test sets finished and raises AllAnimationsFinished.
class AnimatedPanel : public PanelView, public IPanelAnimationsHandler {
public:
    bool finished = false;
    bool IsAnimationsFinished() const override { return finished; }
};

// Whether the scheduler holds a line routine now.
bool CoroutineControllerHasLineRoutine() {
    // Keys are matched by substring, so a key that merely contains OpenFromQueue counts too.
    for (const auto& [key, routine] : VantorUtilities::CoroutineController::Coroutines)
        if (key.find("OpenFromQueue") != std::string::npos) return true;
    return false;
}

class PopupLineTest : public NavigationTest {
public:
    void SetUp() override {
        NavigationTest::SetUp();
        for (const char* type : {"A", "B", "C", "Rate"}) AddPopup(type);
        AddPanel("Game");
        AddPanel("Menu");
        // Rate may not open over the Game panel; the blacklist test below relies on this entry.
        popups()._panelBlackListDictionary.Add("Game", {"Rate"});
        Frames(1);  // the managers start
        // Recording starts after the start-up frame, so the checks for an empty trace see the
        // test's own events alone.
        Record();
    }
    // Ticks until the popup has fully opened.
    void UntilOpened(const std::string& type) {
        // At gives an event's frame, or -1 while it is missing. An event still in the trace ends
        // the wait at once, so clear the trace before waiting for the same type to open a second
        // time.
        FramesUntil([&] { return At("POpened:" + type) >= 0; });
    }
};

TEST_F(PopupLineTest, QueueEntriesShowInOrderEachAFixedStepAfterThePreviousCloses) {
    auto a = std::make_shared<PopupParams>("A");
    auto b = std::make_shared<PopupParams>("B");
    popups().Register(a);
    popups().Register(b);
    const auto registered = Frame();
    EXPECT_EQ(a->NavigationType, NavigationType::Queue);
    EXPECT_EQ(b->NavigationType, NavigationType::Queue);
    EXPECT_TRUE(trace.empty()) << "nothing opens inside the call";

    UntilOpened("A");
    EXPECT_EQ(At("POpening:A"), registered + 1) << "its first step one frame later, then that frame's end";
    // The close is animated and ends some frames later, so the next check counts from PClosed:A
    // and not from this call.
    popups().Close();
    UntilOpened("B");
    ASSERT_GE(At("PClosed:A"), 0);
    // If A closes in frame 40, the line reopens in frame 41 and B opens at the end of frame 42.
    EXPECT_EQ(At("POpening:B"), At("PClosed:A") + 2);
    popups().Close();
    FramesUntil([&] { return At("AllPopupsClosed") >= 0; });
    EXPECT_EQ(At("AllPopupsClosed"), At("PClosed:B") + 2);
    // Opening, opened and closed for A and for B make six, and one AllPopupsClosed makes seven. A
    // report of all closed between the two popups would make eight.
    EXPECT_EQ(trace.size(), 7u) << Trace();
}

TEST_F(PopupLineTest, AllPopupsClosedComesOneFixedStepInRealTimeAfterTheLastClose) {
    struct Case {
        float fixedStep;
        float timeScale;
        int framesAfterClose;  // fixed step in 0.02 s frames, then the line's first step, at that frame's end
    };
    // A step of 0.02 s is one frame, plus one for the line, which gives 2; a step of 0.1 s is five
    // frames, plus one, which gives 6. The last case stops scaled time and still expects 2,
    // because the wait runs in real time.
    for (const Case& c : {Case{0.02f, 1.0f, 2}, Case{0.1f, 1.0f, 6}, Case{0.02f, 0.0f, 2}}) {
        trace.clear();
        popups().Register("A");
        // The clock is changed after A shows, so the opening runs at normal speed and the changed
        // values touch just the wait after the close.
        FramesUntil([&] { return Showing("A"); });
        engine::Time::SetFixedDeltaTime(c.fixedStep);
        engine::Time::SetTimeScale(c.timeScale);
        popups().CloseNow();
        const auto closed = Frame();
        EXPECT_EQ(At("PClosed:A"), closed);
        // Stops one frame short of the expected one: with a step of 0.1 s, five frames pass
        // without the event and the sixth brings it.
        Frames(c.framesAfterClose - 1);
        EXPECT_EQ(At("AllPopupsClosed"), -1) << c.fixedStep;
        Frames(1);
        EXPECT_EQ(At("AllPopupsClosed"), closed + c.framesAfterClose) << c.fixedStep << " " << Trace();
        // Engine time is shared by the cases, and the next one opens its popup before it sets its
        // own values.
        engine::Time::SetFixedDeltaTime(0.02f);
        engine::Time::SetTimeScale(1.0f);
    }
}

TEST_F(PopupLineTest, ARegistrationWhileAPopupShowsBecomesStackAndShowsNext) {
    auto a = std::make_shared<PopupParams>("A");
    auto c = std::make_shared<PopupParams>("C");
    popups().Register(a);
    // C is registered before A shows and so stays Queue. B comes while A shows, becomes Stack and
    // overtakes C: registered A, C, B, shown A, B, C.
    popups().Register(c);
    FramesUntil([&] { return Showing("A"); });
    auto b = std::make_shared<PopupParams>("B");
    popups().Register(b);
    EXPECT_EQ(b->NavigationType, NavigationType::Stack) << "the caller's parameters are changed";
    EXPECT_EQ(c->NavigationType, NavigationType::Queue);

    UntilOpened("A");
    popups().Close();
    UntilOpened("B");
    // If C had been taken first, its opening would already be in the trace here.
    EXPECT_EQ(At("POpening:C"), -1);
    popups().Close();
    UntilOpened("C");
    EXPECT_LT(At("POpening:A"), At("POpening:B"));
    EXPECT_LT(At("POpening:B"), At("POpening:C"));
}

TEST_F(PopupLineTest, ABlacklistedPopupWaitsForTheNextPanelAndShowsWhenItAllows) {
    panels().Open("Game");
    auto rate = std::make_shared<PopupParams>("Rate");
    popups().Register(rate);
    // No popup is showing, yet the type changes from Queue to Stack: being on the open panel's
    // blacklist is enough.
    EXPECT_EQ(rate->NavigationType, NavigationType::Stack);
    // An allowed popup opens one frame after its registration, so sixty frames without an opening
    // mean that Rate is held.
    Frames(60);
    EXPECT_EQ(At("POpening:Rate"), -1);
    EXPECT_TRUE(popups().ExistsInQueue("Rate"));
    // Nothing is polling at this point, so the panel change has to start the line again.
    EXPECT_FALSE(CoroutineControllerHasLineRoutine()) << "the line routine stopped to wait for the panel";

    panels().ChangePanel("Menu");
    FramesUntil([&] { return Showing("Rate"); });
    ASSERT_GE(At("NOpening:Menu"), 0) << Trace();
    EXPECT_EQ(At("NOpening:Menu"), At("NClosed:Game") + 1);
    // If Game closes in frame 70, Menu opens in frame 71 and Rate in frame 72.
    EXPECT_EQ(At("POpening:Rate"), At("NOpening:Menu") + 1);
}

TEST_F(PopupLineTest, ForceShowPassesTheBlacklistButNotTheSwitchOrAShowingPopup) {
    struct Case {
        const char* name;
        bool switchOff;
        bool otherShowing;
        bool opens;
    };
    for (const Case& c : {Case{"blacklisted only", false, false, true}, Case{"switch off", true, false, false},
                          Case{"another popup showing", false, true, false}}) {
        // Content, blacklist and start-up frame are set up again for each case, so that no waiting
        // entry or showing popup reaches the next one.
        Restart();
        AddPopup("Rate");
        AddPopup("A");
        AddPanel("Game");
        popups()._panelBlackListDictionary.Add("Game", {"Rate"});
        Frames(1);
        panels().Open("Game");
        if (c.otherShowing) popups().Open("A");
        popups().ShouldOpenPopup = !c.switchOff;
        // The last argument forces the show past the blacklist; the switch and a showing popup
        // still hold the entry.
        popups().Register(std::make_shared<PopupParams>("Rate", NavigationType::Queue, true));
        Frames(30);
        EXPECT_EQ(Showing("Rate"), c.opens) << c.name;
        // Rate is either showing or waiting: an opened entry has left the line, and a held one
        // must not be lost.
        EXPECT_EQ(popups().ExistsInQueue("Rate"), !c.opens) << c.name;
        if (c.otherShowing) {
            popups().CloseNow();
            // The next entry opens two frames after a close, so three leave one to spare.
            Frames(3);
            EXPECT_TRUE(Showing("Rate")) << "shows once the other one closed";
        }
    }
}

TEST_F(PopupLineTest, TheSwitchHoldsEveryEntryAndReleasesTheFrontAtTheEndOfTheNextFrame) {
    popups().ShouldOpenPopup = false;
    for (const char* type : {"A", "B", "C", "Rate"}) popups().Register(type, NavigationType::Queue);
    Frames(30);
    EXPECT_TRUE(trace.empty()) << Trace();
    for (const char* type : {"A", "B", "C", "Rate"}) EXPECT_TRUE(popups().ExistsInQueue(type)) << type;
    EXPECT_FALSE(popups().ExistsInQueue("Shop"));

    popups().ShouldOpenPopup = true;
    const auto released = Frame();
    // The waiting routine tested the switch at the end of the last frame; it tests again at the end of
    // the next one and opens at the end of the one after. Registered while the switch was off, every
    // entry went to the front: the last one shows first.
    Frames(2);
    // With the switch turned on in frame 50, the routine sees it at the end of frame 51 and Rate
    // opens at the end of frame 52.
    EXPECT_EQ(At("POpening:Rate"), released + 2) << Trace();
}

TEST_F(PopupLineTest, RestoreShowsThePopupFirstWithItsPreviousParametersAndArgument) {
    // This popup is added after the fixture's start-up frame, so it gets a frame of its own before
    // it is used.
    auto* view = AddPopup<RestorablePopup>("Restorable");
    Frames(1);
    std::vector<bool> closes;
    auto params = std::make_shared<PopupParams>("Restorable");
    params->CloseCallback = [&](bool isSuccess) { closes.push_back(isSuccess); };
    popups().Register(params);
    FramesUntil([&] { return Showing("Restorable"); });
    popups().CloseNow();
    ASSERT_EQ(closes.size(), 1u);

    popups().Register("A", NavigationType::Queue);
    EXPECT_TRUE(popups().Restore("Restorable", 42));
    // Waits for whichever popup comes first, so a wrong order fails the next check instead of
    // hiding behind a longer wait.
    FramesUntil([&] { return popups().ActiveView() != nullptr; });
    EXPECT_TRUE(Showing("Restorable")) << "restores go to the front";
    EXPECT_EQ(view->restored, std::vector<int>{42});
    // The pointers are compared: the restored popup runs on the same parameter object, which is
    // why CloseCallback fires a second time below.
    EXPECT_EQ(view->Params(), params);
    EXPECT_EQ(params->SortingOrder, 15) << "the manager's canvas order + 5";
    popups().CloseNow();
    EXPECT_EQ(closes.size(), 2u) << "the callbacks of the previous opening stay";
    Frames(3);
    EXPECT_TRUE(Showing("A"));
}

TEST_F(PopupLineTest, APanelsOwnAnimationsHoldThePopupUntilTheyFinish) {
    auto* panel = AddPanel<AnimatedPanel>("Intro");
    Frames(1);
    panels().Open("Intro");
    popups().Register("A");
    Frames(30);
    EXPECT_EQ(At("POpening:A"), -1);

    // The flag is set before the event is raised, so code that asks IsAnimationsFinished in answer
    // to the event gets true.
    panel->finished = true;
    panel->AllAnimationsFinished.Raise(false);
    const auto finished = Frame();
    Frames(2);
    EXPECT_EQ(At("POpening:A"), finished + 1);
    // The subscription has to go once the popup is released; otherwise later animations of this
    // panel would reach the line again.
    EXPECT_FALSE(panel->AllAnimationsFinished.HasSubscribers());
}

TEST_F(PopupLineTest, FailuresAreLoggedAndLeaveTheLineAsItWas) {
    // With B on this list, a second B is refused while the first still waits.
    popups()._noDuplicateList = PopupManager::ListContainer{"B"};
    int incoming = 0;
    popups().IncomingPopupScreen.Subscribe([&] { ++incoming; });
    popups().Register("A");
    FramesUntil([&] { return Showing("A"); });
    log->Clear();

    struct Case {
        const char* name;
        std::function<void()> act;
        LogChannel channel;
        std::string line;
    };
    // The order matters: the first case leaves one B in the line, and the later ones must neither
    // remove it nor add to it. The count of 1 after the loop checks this.
    const std::vector<Case> cases{
        {"duplicate in the line",
         [&] {
             popups().Register("B");
             popups().Register("B");
         },
         LogChannel::Error, "[PopupManager] : Same content with type B exists in queue. Discarding..."},
        {"restore of a popup never opened", [&] { EXPECT_FALSE(popups().Restore("C")); }, LogChannel::Error,
         "[PopupManager] : ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!"},
        {"close of another type", [&] { popups().Close("C"); }, LogChannel::Warning,
         "[PopupManager] : Popup is NOT active: C"},
        {"close now of another type", [&] { popups().CloseNow("C"); }, LogChannel::Warning,
         "[PopupManager] : Popup is NOT active: C"},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_TRUE(log->Contains(c.channel, c.line)) << c.name;
        EXPECT_TRUE(Showing("A")) << c.name;
        log->Clear();
    }
    // The refused second B must not announce itself as incoming.
    EXPECT_EQ(incoming, 2) << "A and the first B";
    EXPECT_EQ(popups().WaitingLine().Count(), 1u);

    popups().CloseNow();
    // Runs before a frame passes, so B cannot open and the button click below finds no active
    // popup.
    popups().EmptyQueue();
    popups().CloseButtonClicked();
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[PopupManager] : ActivePopupView is NULL!"));

    // A type without a definition is taken from the line and nothing opens.
    popups().Register("Ghost");
    // Drops the events of A. Ghost's turn comes in a later frame, so nothing of its own is lost
    // here.
    trace.clear();
    Frames(5);
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[ContentManagerBase] : Content Definition could NOT be found!"));
    // The entry leaves the line although it could not open, so a missing definition does not block
    // the entries behind it.
    EXPECT_TRUE(popups().IsQueueStackEmpty());
    EXPECT_TRUE(trace.empty()) << Trace();
}

TEST_F(PopupLineTest, APopupClosedByTheBackButtonWhileItOpensReportsItsNextOpeningOnce) {
    popups().Register("A");
    FramesUntil([&] { return At("POpening:A") >= 0; });
    Nav::HandleEscapeButton();  // during the opening animation
    FramesUntil([&] { return At("PClosed:A") >= 0; });
    log->Clear();
    popups().Register("A");
    UntilOpened("A");
    // Gives a second, late report two frames to appear.
    Frames(2);
    // The trace still holds the first opening, so a count of one also shows that the interrupted
    // opening never reported itself as opened.
    EXPECT_EQ(Times("POpened:A"), 1u) << Trace();
    EXPECT_EQ(log->Count(LogChannel::Info, "[ContentManagerBase] : Content Opened: A"), 1u);
}

}  // namespace
