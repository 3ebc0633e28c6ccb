/*
 * Scripted pointer calls go into the UI input service, and the tests check which handlers hear of
 * them and in what order. PointerDown, PointerMove, PointerUp and PointerLeave only queue events;
 * a frame or DispatchNow delivers them. Recording components and buttons append their entries to
 * one journal, reached through a global pointer, so a single list shows the order across objects.
 * Journal entries and hover state both carry over from one dispatch to the next, which is why
 * tests take or clear the journal and send a leave between steps.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/ui.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::Button;
using engine::Component;
using engine::Image;
using engine::PointerEventData;
using engine::Rect;
using engine::SceneObject;
using engine::Vector2;

// Components and button lambdas hold no link to the fixture, so they reach its journal through
// this pointer. It is set from SetUp to the end of TearDown; outside that span it is null and no
// event may be noted.
std::vector<std::string>* g_journal = nullptr;

// Notes every event it takes as "<object>.<event>" in the journal; `then` runs after each.
struct Noter {
    // Copies, so a test can still read positions and deltas after the dispatch that produced them
    // has ended.
    std::vector<PointerEventData> events;
    // Optional: an empty function is skipped. Note calls it last, once the entry and the copy are
    // stored, so a hook that destroys the owner still leaves a record of the event that set it
    // off.
    std::function<void(const std::string& kind)> then;
    void Note(const Component& self, const std::string& kind, const PointerEventData& e) {
        g_journal->push_back(self.Owner().Name() + "." + kind);
        events.push_back(e);
        if (then) then(kind);
    }
};

// Like the game's input controller: down, drags and up, no click or hover.
class Catcher : public Component,
                public Noter,
                public engine::IPointerDownHandler,
                public engine::IPointerUpHandler,
                public engine::IBeginDragHandler,
                public engine::IDragHandler,
                public engine::IEndDragHandler {
public:
    void OnPointerDown(const PointerEventData& e) override { Note(*this, "down", e); }
    void OnPointerUp(const PointerEventData& e) override { Note(*this, "up", e); }
    void OnBeginDrag(const PointerEventData& e) override { Note(*this, "beginDrag", e); }
    void OnDrag(const PointerEventData& e) override { Note(*this, "drag", e); }
    void OnEndDrag(const PointerEventData& e) override { Note(*this, "endDrag", e); }
};

// Inherits Note through Catcher, so all eight kinds of event land in the same `events` list in the
// order they came.
class Everything : public Catcher,
                   public engine::IPointerClickHandler,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler {
public:
    void OnPointerClick(const PointerEventData& e) override { Note(*this, "click", e); }
    void OnPointerEnter(const PointerEventData& e) override { Note(*this, "enter", e); }
    void OnPointerExit(const PointerEventData& e) override { Note(*this, "exit", e); }
};

// Takes drags but neither down nor up, so a press on a child button belongs to the button until
// the pointer has moved far enough to drag.
class Scroller : public Component,
                 public Noter,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
public:
    void OnBeginDrag(const PointerEventData& e) override { Note(*this, "beginDrag", e); }
    void OnDrag(const PointerEventData& e) override { Note(*this, "drag", e); }
    void OnEndDrag(const PointerEventData& e) override { Note(*this, "endDrag", e); }
};

class HoverOnly : public Component,
                  public Noter,
                  public engine::IPointerEnterHandler,
                  public engine::IPointerExitHandler {
public:
    void OnPointerEnter(const PointerEventData& e) override { Note(*this, "enter", e); }
    void OnPointerExit(const PointerEventData& e) override { Note(*this, "exit", e); }
};

// With no down handler, it can become the pressed object only by way of its click handler.
class ClickOnly : public Component, public Noter, public engine::IPointerClickHandler {
public:
    void OnPointerClick(const PointerEventData& e) override { Note(*this, "click", e); }
};

class UiInputTest : public testing_support::AppTest {
protected:
    // The base class goes first because the service lookup needs its `app`. The canvas has no
    // RectTransform and covers the 1280 by 720 screen, so positions within it are screen pixels.
    void SetUp() override {
        AppTest::SetUp();
        g_journal = &journal;
        canvas = engine::CreateObject("canvas");
        canvas->AddComponent<engine::Canvas>();
        input = &app->Service<engine::UiInput>();
    }
    // The pointer is cleared after the base has torn down, so a handler that runs during teardown
    // still finds the journal.
    void TearDown() override {
        AppTest::TearDown();
        g_journal = nullptr;
    }

    // With anchors and pivot at (0, 0), the anchored position is the offset between the two
    // bottom-left corners, so `r` is read in the parent's coordinates: {100, 100, 100, 50} inside
    // a parent at the origin covers x 100 to 200 and y 100 to 150.
    static Image* Box(const std::string& name, SceneObject* parent, Rect r) {
        auto* o = engine::CreateObject(name, parent);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = r.min();
        rt->sizeDelta = r.size();
        return o->AddComponent<Image>();
    }
    // A button whose journal entries are "<name>.click" and so on.
    Button* MakeButton(const std::string& name, SceneObject* parent, Rect r) {
        // The button shares the object with its image, which is what the pointer hits. The lambdas
        // capture the name by value because they outlive the reference passed in.
        auto* b = Box(name, parent, r)->Owner().AddComponent<Button>();
        b->onClick.Subscribe([name] { g_journal->push_back(name + ".click"); });
        b->onPointerDown.Subscribe([name](const PointerEventData&) { g_journal->push_back(name + ".down"); });
        b->onPointerUp.Subscribe([name](const PointerEventData&) { g_journal->push_back(name + ".up"); });
        b->onPointerEnter.Subscribe([name](const PointerEventData&) { g_journal->push_back(name + ".enter"); });
        b->onPointerExit.Subscribe([name](const PointerEventData&) { g_journal->push_back(name + ".exit"); });
        return b;
    }
    // Covers the whole screen. Being transparent does not stop it from being hit, and as first
    // sibling it lies behind everything else in its parent, so it receives just what the other
    // elements leave.
    Catcher* MakeCatcher(SceneObject* parent) {
        auto* image = Box("catcher", parent, {0, 0, 1280, 720});
        image->color = engine::Color::clear();
        image->Owner().SetAsFirstSibling();
        return image->Owner().AddComponent<Catcher>();
    }
    // Both events sit in one batch with no move between them. The press also brings hover with it,
    // so a tap on a fresh target notes an enter first, and pointer 0 goes on hovering there until
    // it moves or leaves.
    void Tap(Vector2 p) {
        input->PointerDown(0, p);
        input->PointerUp(0, p);
        input->DispatchNow();
    }
    // Hands over the entries and leaves the journal empty, so the next check starts fresh.
    std::vector<std::string> Take() { return std::exchange(journal, {}); }
    // Filters a copy and leaves the journal as it was; callers that go on must clear it
    // themselves.
    std::vector<std::string> Clicks() {
        std::vector<std::string> out;
        for (const auto& j : journal)
            if (j.ends_with(".click")) out.push_back(j);
        return out;
    }

    std::vector<std::string> journal;
    SceneObject* canvas = nullptr;
    engine::UiInput* input = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(UiInputTest, EventsWaitForTheFramesInputSlot) {
    auto* catcher = MakeCatcher(canvas);
    struct Probe : Component {
        Catcher* catcher = nullptr;
        std::size_t seenAtUpdate = 0;
        // Records how many events had arrived when this frame's updates ran. Had the input been
        // dispatched after the updates, the count would still be 0 here.
        void Update() override { seenAtUpdate = catcher->events.size(); }
    };
    auto* probe = engine::CreateObject("probe")->AddComponent<Probe>();
    probe->catcher = catcher;
    Frames(1);

    input->PointerDown(0, {10, 10});
    // Queuing alone calls no handler: the event is counted as pending and the journal stays empty
    // until the frame runs.
    EXPECT_EQ(input->PendingCount(), 1u);
    EXPECT_TRUE(journal.empty());
    Frames(1);
    EXPECT_EQ(Take(), (Strings{"catcher.down"}));
    EXPECT_EQ(probe->seenAtUpdate, 1u) << "dispatched before the frame's updates";
    EXPECT_TRUE(input->IsPressed(0));
}

// The drag threshold is measured from the press position, while each delta is measured from the
// previous event. The button placed elsewhere must stay silent throughout.
TEST_F(UiInputTest, PressDragReleaseOnTheCatcher) {
    auto* catcher = MakeCatcher(canvas);
    MakeButton("elsewhere", canvas, {900, 600, 100, 50});
    input->PointerDown(0, {100, 100});
    input->PointerMove(0, {104, 103});  // 5 px: below the 10 px threshold
    input->PointerMove(0, {110, 108});  // 12.8 px: the drag begins
    input->PointerMove(0, {110, 108});  // no movement, no drag event
    input->PointerMove(0, {130, 118});
    input->PointerUp(0, {131, 118});
    Frames(1);

    // The move that crosses the threshold yields both beginDrag and the first drag. The release
    // brings endDrag before up, and its last pixel of movement causes no further drag.
    EXPECT_EQ(Take(), (Strings{"catcher.down", "catcher.beginDrag", "catcher.drag", "catcher.drag", "catcher.endDrag",
                               "catcher.up"}));
    const auto& ev = catcher->events;
    ASSERT_EQ(ev.size(), 6u);
    for (const auto& e : ev) {
        EXPECT_EQ(e.pressPosition, (Vector2{100, 100}));
        EXPECT_EQ(e.pressed.Get(), &catcher->Owner());
        EXPECT_EQ(e.pointerId, 0);
    }
    EXPECT_EQ(ev[0].delta, (Vector2{0, 0}));
    EXPECT_EQ(ev[1].position, (Vector2{110, 108}));
    // The move below the threshold raised no event but still counts as the previous position:
    // (110, 108) minus (104, 103) gives (6, 5).
    EXPECT_EQ(ev[2].delta, (Vector2{6, 5})) << "delta from the previous event, not from the press";
    EXPECT_EQ(ev[3].position, (Vector2{130, 118}));
    EXPECT_EQ(ev[3].delta, (Vector2{20, 10}));
    EXPECT_TRUE(ev[3].dragging);
    EXPECT_EQ(ev[5].position, (Vector2{131, 118}));
    EXPECT_EQ(ev[5].delta, (Vector2{1, 0}));
    EXPECT_FALSE(input->IsPressed(0));
}

// Without multi-touch, whatever a second finger does while the first is down is dropped, not
// postponed: its down, move and up leave no entry, even after the first finger lifts.
TEST_F(UiInputTest, ASecondFingerIsItsOwnPointerOnlyWithMultiTouch) {
    struct Case {
        bool multiTouch;
        Strings journal;
    };
    const Case cases[] = {
        {true,
         {"catcher.down", "button.down", "button.up", "button.click", "catcher.beginDrag", "catcher.drag",
          "catcher.endDrag", "catcher.up", "button.down", "button.up", "button.click"}},
        {false,
         {"catcher.down", "catcher.beginDrag", "catcher.drag", "catcher.endDrag", "catcher.up", "button.down",
          "button.up", "button.click"}},
    };
    MakeCatcher(canvas);
    MakeButton("button", canvas, {900, 600, 100, 50});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiTouch);
        input->multiTouch = c.multiTouch;
        // Ids 1 and 2 are used in both cases, so each case must end with both pointers released;
        // the IsPressed checks at the end confirm it.
        input->PointerDown(1, {100, 100});
        input->PointerDown(2, {950, 625});  // a second finger on the button while the first is down
        input->PointerMove(2, {960, 625});
        input->PointerUp(2, {950, 625});
        input->PointerMove(1, {130, 100});
        input->PointerUp(1, {130, 100});
        input->DispatchNow();
        // Once the first finger is up, the next touch is tracked again.
        input->PointerDown(2, {950, 625});
        input->PointerUp(2, {950, 625});
        input->DispatchNow();
        Strings got;
        // Hover entries are left out because pointers stay over their last target between
        // dispatches, so the second case would not start from the same hover state as the first.
        for (const auto& j : Take())
            if (!j.ends_with(".enter") && !j.ends_with(".exit")) got.push_back(j);
        EXPECT_EQ(got, c.journal);
        EXPECT_FALSE(input->IsPressed(1));
        EXPECT_FALSE(input->IsPressed(2));
    }
}

TEST_F(UiInputTest, ATapOrAJitterBelowTheThresholdIsNoDrag) {
    MakeCatcher(canvas);
    Tap({200, 200});
    EXPECT_EQ(Take(), (Strings{"catcher.down", "catcher.up"}));

    input->PointerDown(0, {200, 200});
    // 7 px along both axes is the square root of 98, about 9.9, just short of 10. The catcher
    // handles drags, so a looser threshold would show up here as a beginDrag.
    input->PointerMove(0, {207, 207});  // 9.9 px
    input->PointerUp(0, {201, 199});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"catcher.down", "catcher.up"}));
}

TEST_F(UiInputTest, AClickNeedsTheReleaseOnThePressedButton) {
    MakeCatcher(canvas);
    MakeButton("a", canvas, {100, 100, 100, 50});
    MakeButton("b", canvas, {400, 100, 100, 50});
    enum class K { Down, Move, Up };
    struct Step {
        K kind;
        int pointer;
        Vector2 at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Strings clicks;
    };
    const Vector2 onA{150, 125}, onB{450, 125}, off{300, 400};
    // What counts is the position of the release itself, not the path to it: leaving and coming
    // back still clicks, and an up elsewhere with no move before it does not. Long moves do not
    // cancel the click here, since no ancestor of the buttons handles drags; the catcher is their
    // sibling. With two pointers, clicks come in the order of release, so b is noted before a.
    const Case cases[] = {
        {"tap", {{K::Down, 0, onA}, {K::Up, 0, onA}}, {"a.click"}},
        {"moved about within the button",
         {{K::Down, 0, {105, 105}}, {K::Move, 0, {195, 145}}, {K::Up, 0, {195, 145}}},
         {"a.click"}},
        {"dragged off and released", {{K::Down, 0, onA}, {K::Move, 0, off}, {K::Up, 0, off}}, {}},
        {"dragged off and back on",
         {{K::Down, 0, onA}, {K::Move, 0, off}, {K::Move, 0, onA}, {K::Up, 0, onA}},
         {"a.click"}},
        {"released on another button", {{K::Down, 0, onA}, {K::Move, 0, onB}, {K::Up, 0, onB}}, {}},
        {"released elsewhere without a move", {{K::Down, 0, onA}, {K::Up, 0, off}}, {}},
        {"two pointers",
         {{K::Down, 0, onA}, {K::Down, 1, onB}, {K::Up, 1, onB}, {K::Up, 0, onA}},
         {"b.click", "a.click"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& s : c.steps) {
            if (s.kind == K::Down) input->PointerDown(s.pointer, s.at);
            if (s.kind == K::Move) input->PointerMove(s.pointer, s.at);
            if (s.kind == K::Up) input->PointerUp(s.pointer, s.at);
        }
        input->DispatchNow();
        EXPECT_EQ(Clicks(), c.clicks);
        journal.clear();
    }
    // The last case left pointer 0 over button a. Leaving here and clearing the journal keeps a's
    // exit out of the final check.
    input->PointerLeave(0);
    input->DispatchNow();
    journal.clear();
    Tap({700, 500});
    EXPECT_EQ(Take(), (Strings{"catcher.down", "catcher.up"})) << "what no button takes goes to the catcher";
}

TEST_F(UiInputTest, ABackdropAboveAButtonBlocksItUntilTheButtonIsLifted) {
    auto* screenButton = MakeButton("screen", canvas, {100, 100, 100, 50});
    auto* overlayRoot = engine::CreateObject("overlays");
    overlayRoot->AddComponent<engine::Canvas>()->sortingOrder = 10;
    MakeButton("dialog", overlayRoot, {600, 300, 100, 50});
    // Created after the dialog button, so it is drawn above it, and its canvas with order 10 lies
    // above the screen's canvas with order 0. That is how one image blocks both buttons.
    auto* backdrop = Box("backdrop", overlayRoot, {0, 0, 1280, 720});
    backdrop->color = {0, 0, 0, 0.6f};

    Tap({150, 125});
    Tap({650, 325});
    EXPECT_EQ(Clicks(), Strings{}) << "the backdrop is drawn over both";

    backdrop->Owner().SetAsFirstSibling();  // behind the overlays, still over the screens
    Tap({150, 125});
    Tap({650, 325});
    EXPECT_EQ(Clicks(), Strings{"dialog.click"});
    journal.clear();

    // As a child, the button is drawn after the backdrop. The backdrop starts at (0, 0), so the
    // button's offset of (100, 100) still puts it under the same tap.
    screenButton->Owner().SetParent(&backdrop->Owner(), false);  // lifted above the backdrop
    Tap({150, 125});
    EXPECT_EQ(Clicks(), Strings{"screen.click"});
    journal.clear();

    // The button was still hovered from the previous tap, yet once inactive it does not even
    // receive an exit.
    backdrop->Owner().SetActive(false);  // and the lifted button with it
    Tap({150, 125});
    EXPECT_EQ(journal, Strings{});
}

// A disabled button keeps hold of the press instead of passing it to its parent. Either its own
// flag or a canvas group above it is enough to disable it. Hover still reaches the panel, so an
// enter is the one entry expected.
TEST_F(UiInputTest, ANonInteractableButtonSwallowsThePress) {
    auto* panel = Box("panel", canvas, {0, 0, 600, 400});
    panel->Owner().AddComponent<Everything>();
    auto* button = MakeButton("button", &panel->Owner(), {100, 100, 100, 50});
    auto* group = panel->Owner().AddComponent<engine::CanvasGroup>();

    struct Case {
        const char* name;
        bool buttonFlag;
        bool groupFlag;
    };
    for (const Case& c : {Case{"own flag", false, true}, Case{"canvas group", true, false}}) {
        SCOPED_TRACE(c.name);
        button->SetInteractable(c.buttonFlag);
        group->interactable = c.groupFlag;
        EXPECT_FALSE(button->IsInteractable());
        input->PointerDown(0, {150, 125});
        input->DispatchNow();
        // Checked while the pointer is down: the disabled tint wins over the pressed one.
        EXPECT_EQ(button->TargetGraphic()->Tint(), button->colors.disabled);
        input->PointerUp(0, {150, 125});
        input->DispatchNow();
        EXPECT_EQ(journal, Strings{"panel.enter"}) << "neither the button nor the panel behind it reacts";
        journal.clear();
        // Ends the hover so that the next case gets its own panel.enter; the exit this causes is
        // then cleared away.
        input->PointerLeave(0);
        input->DispatchNow();
        journal.clear();
    }
    button->SetInteractable(true);
    group->interactable = true;
    Tap({150, 125});
    EXPECT_EQ(Take(), (Strings{"button.enter", "panel.enter", "button.down", "button.up", "button.click"}));
}

TEST_F(UiInputTest, HoverEntersAndExitsAlongTheHierarchy) {
    auto* panel = Box("panel", canvas, {0, 0, 600, 400});
    // The panel cannot be hit itself, so each hover it notes must have come up from a button
    // inside it.
    panel->raycastTarget = false;
    panel->Owner().AddComponent<HoverOnly>();
    auto* a = MakeButton("a", &panel->Owner(), {100, 100, 100, 50});
    MakeButton("b", &panel->Owner(), {300, 100, 100, 50});

    input->PointerMove(0, {150, 125});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"a.enter", "panel.enter"}));
    EXPECT_EQ(a->TargetGraphic()->Tint(), a->colors.highlighted);
    input->PointerDown(0, {150, 125});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"a.down"}));
    EXPECT_EQ(a->TargetGraphic()->Tint(), a->colors.pressed);
    // Exits run up only to the nearest ancestor that a and b share. The panel contains both, so it
    // gets neither exit nor enter.
    input->PointerMove(0, {350, 125});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"a.exit", "b.enter"})) << "still inside the panel";
    // The release goes to a, which took the press, although the pointer is over b. It was queued
    // before the move, so a.up precedes both exits.
    input->PointerUp(0, {350, 125});
    input->PointerMove(0, {900, 600});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"a.up", "b.exit", "panel.exit"}));
    EXPECT_EQ(a->TargetGraphic()->Tint(), a->colors.normal);

    // Both events are in one batch, and the short visit still produces full enter and exit pairs;
    // moves are not merged away.
    input->PointerMove(0, {350, 125});
    input->PointerLeave(0);
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"b.enter", "panel.enter", "b.exit", "panel.exit"}));
    EXPECT_EQ(input->Hovered(0), nullptr);
}

TEST_F(UiInputTest, EventsGoToTheNearestHandler) {
    auto* outer = Box("outer", canvas, {0, 0, 600, 400});
    outer->Owner().AddComponent<Everything>();
    auto* inner = Box("inner", &outer->Owner(), {0, 0, 300, 300});
    inner->Owner().AddComponent<Everything>();
    Box("leaf", &inner->Owner(), {0, 0, 100, 100});
    // Puts the pointer over the outer box alone, so that its enter is already noted and cleared.
    // The tap that follows should add only the inner box's enter.
    input->PointerMove(0, {500, 350});
    input->DispatchNow();
    journal.clear();

    Tap({50, 50});
    EXPECT_EQ(Take(), (Strings{"inner.enter", "inner.down", "inner.up", "inner.click"}));

    input->PointerLeave(0);
    input->DispatchNow();
    journal.clear();
    // Only a click handler: it takes the press and clicks.
    auto* overlay = engine::CreateObject("overlay");
    overlay->AddComponent<engine::Canvas>()->sortingOrder = 1;
    auto* consent = Box("consent", overlay, {700, 0, 500, 500});
    auto* clicks = consent->Owner().AddComponent<ClickOnly>();
    auto* label = Box("label", &consent->Owner(), {10, 10, 100, 20});
    label->Owner().AddComponent<engine::CanvasGroup>();  // not a handler: the event passes it by
    // Lands on the label, which spans x 710 to 810 and y 10 to 30. It has no handler, so the
    // search goes up to its parent.
    Tap({760, 15});
    EXPECT_EQ(Take(), (Strings{"consent.click"}));
    ASSERT_EQ(clicks->events.size(), 1u);
    // The two fields differ: `current` is the object under the pointer, `pressed` the one whose
    // handler took the press.
    EXPECT_EQ(clicks->events[0].current.Get(), &label->Owner());
    EXPECT_EQ(clicks->events[0].pressed.Get(), &consent->Owner());
}

TEST_F(UiInputTest, ADragOnAnAncestorTakesThePressFromAButton) {
    auto* list = Box("list", canvas, {0, 0, 600, 400});
    list->Owner().AddComponent<Scroller>();
    MakeButton("row", &list->Owner(), {100, 100, 100, 50});

    input->PointerDown(0, {150, 125});
    // 15 px from the press, so the list's drag begins. The row gets its up at once, between
    // beginDrag and the first drag, which ends its press long before the real release.
    input->PointerMove(0, {150, 140});
    input->PointerMove(0, {150, 145});
    input->PointerUp(0, {150, 125});
    input->DispatchNow();
    EXPECT_EQ(Take(),
              (Strings{"row.enter", "row.down", "list.beginDrag", "row.up", "list.drag", "list.drag", "list.endDrag"}))
        << "released on the row, yet no click: the list's drag took over";
}

TEST_F(UiInputTest, HandlersMayDestroyOrDeactivateWhatTheyAreCalledFor) {
    auto* catcher = MakeCatcher(canvas);
    auto* other = Box("other", canvas, {600, 300, 100, 100});
    other->Owner().AddComponent<Everything>();
    // Fires on the first drag, in the middle of a batch. The later move and release are already
    // queued for a catcher that is being destroyed and a box that is now inactive, so neither may
    // note anything more.
    catcher->then = [&](const std::string& kind) {
        if (kind != "drag") return;
        engine::Destroy(&catcher->Owner());
        other->Owner().SetActive(false);
    };
    input->PointerDown(0, {100, 100});
    input->PointerMove(0, {130, 100});
    input->PointerMove(0, {160, 100});
    input->PointerUp(0, {650, 350});
    input->DispatchNow();
    EXPECT_EQ(Take(), (Strings{"catcher.down", "catcher.beginDrag", "catcher.drag"}));
    Frames(1);  // the catcher is freed while the pointer still remembers it
    input->PointerMove(0, {170, 100});
    Tap({100, 100});
    EXPECT_EQ(journal, Strings{});

    other->Owner().SetActive(true);
    auto* popup = engine::CreateObject("popup");
    popup->AddComponent<engine::Canvas>()->sortingOrder = 1;
    auto* close = MakeButton("close", popup, {600, 300, 100, 100});
    // A second handler on the button's own object. Both hear enter, down and up, but the button's
    // click destroys the popup before the second one's turn.
    auto* second = close->Owner().AddComponent<Everything>();
    close->onClick.Subscribe([popup] { engine::Destroy(popup); });
    Tap({650, 350});
    EXPECT_EQ(Clicks(), Strings{"close.click"}) << "the second handler on the destroyed button gets no click";
    EXPECT_EQ(second->events.size(), 3u) << "enter, down and up";
    journal.clear();
    // Lets the popup be freed. The box named other lies at the same place on the lower canvas, so
    // the next tap must reach it.
    Frames(1);
    Tap({650, 350});
    EXPECT_EQ(Take(), (Strings{"other.enter", "other.down", "other.up", "other.click"}));
}

}  // namespace
