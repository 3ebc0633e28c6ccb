/*
 * Plays tutorial hints through a TutorialController, feeds pointer events to the InputController
 * and counts frames to see when each hint ends. Play shows a picture and takes a completion
 * callback; a touch, a drag, StopActiveTutorial or the end of the level finishes the hint, and the
 * callback runs a frame or more later. One picture runs at a time, so further requests are turned
 * away until it is done. The last suite takes its hints from BuildTutorials and measures the drawn
 * hands on the screen.
 */
#include "game/actions/tutorials.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "actions_fixture.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/input_controller.hpp"
#include "game/flow/in_game_controller.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;
using actions_testing::ExpectNear;

// Holds a tap and a drag picture registered with one controller. Hold is left unregistered on
// purpose of the tests below: one checks that an unknown type is refused, another adds the picture
// itself.
class TutorialsTest : public ActionsTest {
protected:
    void Started() override {
        input = engine::CreateObject("Input")->AddComponent<InputController>();
        tap = MakeTutorial<TapTutorial>("TapTutorial");
        drag = MakeTutorial<DragTutorial>("DragTutorial");
        // Two legs of equal length, 200 units in all, so the corner is exactly halfway along the
        // slide.
        drag->_pathTransforms = Path({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
        auto* object = engine::CreateObject("Tutorials");
        controller = object->AddComponent<TutorialController>();
        controller->_tutorialDictionary.m_dict.Add(TutorialType::Tap, tap);
        controller->_tutorialDictionary.m_dict.Add(TutorialType::Drag, drag);
        Frames(1);
    }
    template <class T>
    static T* MakeTutorial(const std::string& name) {
        // The hand and the caption are children of the picture's object. It is switched off last,
        // once it is wired, so ActiveSelf turning true later shows that Play did it.
        auto* object = engine::CreateObject(name);
        auto* tutorial = object->AddComponent<T>();
        tutorial->HandImage = engine::CreateObject("Hand", object);
        tutorial->Text = engine::CreateObject("Caption", object)->AddComponent<engine::Text>();
        object->SetActive(false);
        return tutorial;
    }
    // The distance between the two points is the drag; passing the same point twice gives a plain
    // touch.
    static engine::PointerEventData Event(engine::Vector2 press, engine::Vector2 at) {
        engine::PointerEventData e;
        e.pressPosition = press;
        e.position = at;
        return e;
    }

    // Plain pointers into the scene that own nothing; after a test destroys a picture, its pointer
    // here must not be used again.
    InputController* input = nullptr;
    TapTutorial* tap = nullptr;
    DragTutorial* drag = nullptr;
    TutorialController* controller = nullptr;
};

TEST_F(TutorialsTest, TapTutorialEndsOnTheFirstTouchAnywhereAndCompletesOnALaterFrame) {
    int done = 0;
    controller->Play(
        TutorialType::Tap, [&] { ++done; }, "Tap item or microphone", 1.0f);
    EXPECT_TRUE(tap->Owner().ActiveSelf());
    EXPECT_EQ(tap->Text->text, "Tap item or microphone");
    Frames(20);  // the hand shrinks towards 0.8 and back
    EXPECT_LT(tap->HandImage->GetTransform().LocalScale().x, 0.99f);

    input->OnPointerDown(Event({5, 5}, {5, 5}));
    EXPECT_TRUE(tap->IsClicked);
    EXPECT_EQ(done, 0);  // never inside the input callback
    // The touch puts the hand back to full size within the callback itself, with no frame in
    // between, although the completion has to wait.
    ExpectNear(tap->HandImage->GetTransform().LocalScale(), {1, 1, 1});
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(tap->Owner().ActiveSelf());
    EXPECT_FALSE(controller->IsPlaying());

    // Again, cleanly; an empty caption keeps the previous one.
    controller->Play(
        TutorialType::Tap, [&] { ++done; }, "", 1.0f);
    EXPECT_TRUE(tap->Owner().ActiveSelf());
    // The first run set this flag. It must be false again when the second Play returns, or the new
    // hint would look touched before anyone touched it.
    EXPECT_FALSE(tap->IsClicked);
    EXPECT_EQ(tap->Text->text, "Tap item or microphone");
    input->OnPointerDown(Event({5, 5}, {5, 5}));
    Frames(2);
    EXPECT_EQ(done, 2);
}

TEST_F(TutorialsTest, DragTutorialWaitsForADragPastTheStartThreshold) {
    int done = 0;
    controller->Play(
        TutorialType::Drag, [&] { ++done; }, "Drag to trigger", 1.0f);
    ExpectNear(drag->HandImage->GetTransform().Position(), {0, 0, 0});
    Frames(32);  // sliding along its anchors
    EXPECT_GT(drag->HandImage->GetTransform().Position().x, 10.0f);

    const engine::Vector2 press{300, 300};
    // Pressing and releasing on one point covers no distance, so the hint stays up.
    input->OnPointerDown(Event(press, press));
    input->OnPointerUp(Event(press, press));
    Frames(5);
    EXPECT_EQ(done, 0);

    input->OnPointerDown(Event(press, press));
    // The pointer is now 40 units to the right of the press, which is past the threshold. The hint
    // then ends while the pointer is still down, as no OnPointerUp follows.
    input->OnBeginDrag(Event(press, {340, 300}));
    input->OnDrag(Event(press, {340, 300}));
    Frames(4);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(drag->Owner().ActiveSelf());
}

// Repeats the slide with RectTransform anchors, where the hand moves by anchoredPosition instead
// of its world position.
TEST_F(TutorialsTest, OnTheScreenTheDragHandSlidesOverItsAnchorsAndStartsAgain) {
    auto* ui = MakeTutorial<DragTutorial>("UiDrag");
    ui->HandImage->AddComponent<engine::RectTransform>();
    for (auto at : {engine::Vector2{0, 0}, engine::Vector2{100, 0}, engine::Vector2{100, 100}}) {
        auto* anchor = engine::CreateObject("Anchor", &ui->Owner());
        anchor->AddComponent<engine::RectTransform>()->anchoredPosition = at;
        ui->_pathTransforms.push_back(anchor);
    }
    // Replaces the entry made in Started, so the controller plays this picture and not the
    // world-space one.
    controller->_tutorialDictionary.m_dict[TutorialType::Drag] = ui;
    // A null completion is accepted; the hint simply has nobody to tell.
    controller->Play(TutorialType::Drag, nullptr, "Drag to trigger", 1.0f);
    auto at = [&] { return ui->HandImage->GetComponent<engine::RectTransform>()->anchoredPosition; };
    EXPECT_EQ(at(), (engine::Vector2{0, 0}));
    Frames(32);  // half of the 1 s slide: the corner
    EXPECT_NEAR(at().x, 100, 1);
    EXPECT_NEAR(at().y, 0, 1);
    // 48 frames are 0.75 s at 64 frames a second: 150 of the 200 units, which is 50 up the second
    // leg. The next 32 frames reach 1.25 s, and the wrapped 0.25 s gives 50 units along the first
    // leg.
    Frames(16);
    EXPECT_NEAR(at().y, 50, 1);
    Frames(16 + 16);  // round again: a quarter of the way
    EXPECT_NEAR(at().x, 50, 1);
}

// The refused call neither replaces the running hint nor waits behind it. Its callback is dropped,
// so a caller must not rely on being called back after a refusal.
TEST_F(TutorialsTest, ASecondPlayIsRefusedWhileOneRunsAndItsCallerIsNeverTold) {
    int first = 0, second = 0;
    controller->Play(
        TutorialType::Tap, [&] { ++first; }, "Tap", 1.0f);
    controller->Play(
        TutorialType::Drag, [&] { ++second; }, "Drag", 1.0f);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error, "There is a tutorial which is currently running!"));
    EXPECT_FALSE(drag->Owner().ActiveSelf());
    EXPECT_EQ(controller->ActiveTutorial(), tap);
    input->OnPointerDown(Event({1, 1}, {1, 1}));
    Frames(60);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// Stopping counts as completing: the caller's callback still runs, but not inside
// StopActiveTutorial. A stop with nothing active only logs a warning.
TEST_F(TutorialsTest, StoppingRunsTheCallersCompletionOnALaterFrame) {
    int done = 0;
    controller->Play(
        TutorialType::Drag, [&] { ++done; }, "Drag to trigger", 1.0f);
    Frames(3);
    controller->StopActiveTutorial();
    EXPECT_EQ(done, 0);
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_FALSE(drag->Owner().ActiveSelf());

    controller->StopActiveTutorial();
    EXPECT_TRUE(log->Contains(engine::LogChannel::Warning, "There is not an active tutorial!"));
}

TEST_F(TutorialsTest, TheEndOfTheLevelStopsTheRunningTutorial) {
    int done = 0;
    controller->Play(
        TutorialType::Drag, [&] { ++done; }, "Drag to trigger", 1.0f);
    // LevelEnded is a static event, so raising it here reaches the controller without any
    // InGameController in the scene.
    InGameController::LevelEnded.Raise(true);
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(controller->IsPlaying());
}

// PointerDown is static and outlives the picture, so a handler left subscribed would be called for
// a destroyed object. The touch at the end shows that input still passes quietly afterwards.
TEST_F(TutorialsTest, APictureDestroyedWhileWaitingLeavesNoHandlerBehind) {
    controller->Play(TutorialType::Tap, nullptr, "Tap", 1.0f);
    EXPECT_TRUE(InputController::PointerDown.HasSubscribers());
    engine::Destroy(&tap->Owner());
    Frames(2);
    EXPECT_FALSE(InputController::PointerDown.HasSubscribers());
    input->OnPointerDown(Event({1, 1}, {1, 1}));
    Frames(2);
}

TEST_F(TutorialsTest, AnUnknownTypeIsRefusedWithAnErrorNamingIt) {
    int done = 0;
    controller->Play(
        TutorialType::Hold, [&] { ++done; }, "Hold", 1.0f);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error, "There is no tutorial of type Hold!"));
    EXPECT_FALSE(controller->IsPlaying());
    Frames(10);
    EXPECT_EQ(done, 0);
}

TEST_F(TutorialsTest, HoldTutorialSwellsItsMarkerAndEndsOnATouch) {
    auto* hold = MakeTutorial<HoldTutorial>("HoldTutorial");
    hold->holdPoint = engine::CreateObject("Marker", &hold->Owner());
    controller->_tutorialDictionary.m_dict.Add(TutorialType::Hold, hold);
    int done = 0;
    controller->Play(
        TutorialType::Hold, [&] { ++done; }, "Hold", 1.0f);
    // Integer arithmetic gives 576 / 10 = 57, plus 32 is 89 frames, about 1.39 s. By then the hand
    // rests at 0.9 and the marker has grown past 1.1.
    Frames(64 * 9 / 10 + 32);  // the hand has shrunk, the marker is swelling
    EXPECT_NEAR(hold->HandImage->GetTransform().LocalScale().x, 0.9f, 0.01f);
    EXPECT_GT(hold->holdPoint->GetTransform().LocalScale().x, 1.1f);
    input->OnPointerDown(Event({1, 1}, {1, 1}));
    ExpectNear(hold->HandImage->GetTransform().LocalScale(), {1, 1, 1});
    Frames(2);
    EXPECT_EQ(done, 1);
}

}  // namespace

namespace {

// Starts from the bare fixture, since the pictures under test come from BuildTutorials and not
// from MakeTutorial.
class TutorialPicturesTest : public actions_testing::ActionsTest {};

TEST_F(TutorialPicturesTest, EachHintShowsADrawnHandWithItsFingertipAtTheTopOfItsBox) {
    // The screen size is fixed before the canvas is built, as the hand's outline and its box are
    // both compared in screen coordinates.
    device->screenWidth = 1280;
    device->screenHeight = 720;
    auto* ui = engine::CreateObject("UI");
    ui->AddComponent<engine::Canvas>();
    ui->AddComponent<engine::RectTransform>()->Stretch();
    auto* tutorials = BuildTutorials(ui);
    for (auto type : {TutorialType::Tap, TutorialType::Drag, TutorialType::Hold}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto* hand = tutorials->_tutorialDictionary.m_dict[type]->HandImage.Get();
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->GetComponent<engine::Image>(), nullptr) << "no flat block of skin";
        const auto pieces = hand->GetComponentsInChildren<engine::Image>(true);
        EXPECT_GE(pieces.size(), 10u);
        // The starting values lie far outside any screen coordinate, so the first outline point
        // replaces them.
        float top = -1e9f, left = 1e9f, right = -1e9f;
        for (auto* piece : pieces) {
            EXPECT_GE(piece->outline.size(), 3u) << piece->Owner().Name() << " is a plain rectangle";
            for (const auto& p : piece->ScreenShape()) {
                top = std::max(top, p.y);
                left = std::min(left, p.x);
                right = std::max(right, p.x);
            }
        }
        const auto box = hand->GetComponent<engine::RectTransform>()->ScreenRect();
        EXPECT_NEAR(top, box.yMax(), 4.0f) << "the fingertip, rim included, at the top of the box";
        // The drawn width is bounded on both sides: a hand reduced to a sliver fails the first
        // check, and one spilling far out of its box fails the second.
        EXPECT_GT(right - left, 0.5f * box.width);
        EXPECT_LT(right - left, 1.1f * box.width);
    }
}

}  // namespace
