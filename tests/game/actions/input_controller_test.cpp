/*
 * Checks how pointer presses and drags become the input controller's events, and how the input
 * type changes which of them are raised. The setup places a catcher on a stretched canvas and
 * subscribes handlers that count or record each event. Most tests call the catcher's pointer
 * methods directly with made-up event data; the last one sends pointer input through the UI
 * service instead. The start of a drag is reported by a routine waiting for enough movement, so
 * frames must pass before it can be checked.
 */
#include "game/actions/input_controller.hpp"

#include <gtest/gtest.h>

#include "actions_fixture.hpp"
#include "engine/device.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/action_models.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;
using actions_testing::ExpectNear;

class InputControllerTest : public ActionsTest {
protected:
    void Started() override {
        device->dpi = 400;  // a start threshold of 2 pixels
        auto* ui = engine::CreateObject("UI");
        ui->AddComponent<engine::RectTransform>()->Stretch();
        ui->AddComponent<engine::Canvas>();
        input = BuildInputCatcher(ui);
        InputController::PointerDown.Subscribe([this](engine::Vector2) { ++downs; });
        InputController::PointerUp.Subscribe([this] { ++ups; });
        InputController::DragBegin.Subscribe([this](engine::Vector3 p) { begins.push_back(p); });
        InputController::Dragging.Subscribe([this](engine::Vector2, engine::Vector2) { ++drags; });
        InputController::ScaledDragging.Subscribe([this](engine::Vector3 d) { scaled.push_back(d); });
        InputController::DragInProgress.Subscribe([this](engine::Vector3 w, engine::Vector3) { world.push_back(w); });
        Frames(1);
    }
    // Positions are in screen pixels. The delta is independent of the two positions, so a test
    // that needs one must pass it.
    static engine::PointerEventData Event(engine::Vector2 press, engine::Vector2 at, engine::Vector2 delta = {}) {
        engine::PointerEventData e;
        e.pressPosition = press;
        e.position = at;
        e.delta = delta;
        return e;
    }

    InputController* input = nullptr;
    int downs = 0, ups = 0, drags = 0;
    std::vector<engine::Vector3> begins, scaled, world;
};

TEST_F(InputControllerTest, ATapRaisesDownAndUpButNeverADragStart) {
    const auto e = Event({400, 300}, {400, 300});
    input->OnPointerDown(e);
    EXPECT_TRUE(InputController::IsPressed);
    input->OnBeginDrag(e);  // a begin without movement past the threshold
    // Gives the waiting routine several chances to report a drag, so that its silence means
    // something.
    Frames(3);
    input->OnPointerUp(e);
    Frames(3);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(begins.empty());
    EXPECT_FALSE(InputController::IsPressed);
}

TEST_F(InputControllerTest, TapAgainstDragThresholdForEachInputType) {
    struct Case {
        InputType type;
        float move;  // pixels from the press
        int drags;
        bool begins;
        int scaled;
    };
    // The moves of 1.5 and 3 pixels lie on either side of the 2 pixel threshold. The joystick type
    // reports dragging only past it, the screen type on both sides, and the scaled type raises its
    // own event on both sides instead. The start of a drag needs the threshold whatever the type.
    const std::vector<Case> cases = {
        {InputType::LocalJoystick, 1.5f, 0, false, 0},     {InputType::LocalJoystick, 3.0f, 1, true, 0},
        {InputType::ScreenSpace, 1.5f, 1, false, 0},       {InputType::ScreenSpace, 3.0f, 1, true, 0},
        {InputType::ScaledScreenSpace, 1.5f, 0, false, 1}, {InputType::ScaledScreenSpace, 3.0f, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SCOPED_TRACE(c.move);
        input->InputType = c.type;
        // All cases share one fixture, so what the previous case recorded has to be dropped first.
        drags = 0;
        begins.clear();
        scaled.clear();
        const engine::Vector2 press{400, 300}, at{400 + c.move, 300};
        input->OnPointerDown(Event(press, press));
        input->OnBeginDrag(Event(press, at));
        input->OnDrag(Event(press, at, {c.move, 0}));
        Frames(2);  // the waiting routine notices the threshold on a later frame
        EXPECT_EQ(drags, c.drags);
        EXPECT_EQ(static_cast<int>(scaled.size()), c.scaled);
        ASSERT_EQ(begins.size(), c.begins ? 1u : 0u);
        // The reported start is the point of the press, not the place where the threshold was
        // passed.
        if (c.begins) ExpectNear(begins[0], {400, 300, 0});
        input->OnEndDrag(Event(press, at));
        input->OnPointerUp(Event(press, at));
        // The controller must be idle again, or the waiting routine of this case could reach into
        // the next.
        EXPECT_TRUE(input->Idle());
    }
}

TEST_F(InputControllerTest, ScaledDraggingIsAFractionOfTheScreen) {
    input->InputType = InputType::ScaledScreenSpace;
    input->OnDrag(Event({0, 0}, {640, 180}));
    input->OnDrag(Event({1000, 700}, {1280, 720}));
    ASSERT_EQ(scaled.size(), 2u);
    // The position is divided by a screen of 1280 by 720: 640 / 1280 = 0.5 and 180 / 720 = 0.25.
    // The press point plays no part, as the second event shows by giving exactly (1, 1).
    ExpectNear(scaled[0], {0.5f, 0.25f, 0});
    ExpectNear(scaled[1], {1, 1, 0});
}

TEST_F(InputControllerTest, AnUpwardDragFollowsTheCameraHeading) {
    auto* camera = engine::CreateObject("Main Camera");
    camera->SetTag(engine::Camera::kMainCameraTag);
    camera->AddComponent<engine::Camera>();
    camera->GetTransform().SetRotation(engine::Quaternion::Euler(0, 90, 0));
    input->InputType = InputType::LocalJoystick;
    input->OnDrag(Event({400, 300}, {400, 310}, {0, 10}));
    ASSERT_EQ(world.size(), 1u);
    const auto heading = camera->GetTransform().Forward();
    // A yaw of 90 degrees turns the camera's forward to +X, so 10 pixels upward become (10, 0, 0).
    // The height is left out to keep the movement on the ground plane.
    ExpectNear(world[0] / 10.0f, {heading.x, 0, heading.z});
    ExpectNear(world[0], {10, 0, 0});
}

TEST_F(InputControllerTest, TheWindowsPointerEventsReachTheCatcher) {
    auto& ui = app->Service<engine::UiInput>();
    input->InputType = InputType::ScreenSpace;
    ui.PointerDown(0, {600, 300});
    Frames(1);
    // Five moves of 5 pixels, each in its own frame, lead from x = 600 to 625.
    for (int i = 1; i <= 5; ++i) {
        ui.PointerMove(0, {600.0f + 5 * i, 300});
        Frames(1);
    }
    ui.PointerUp(0, {625, 300});
    Frames(1);
    EXPECT_EQ(downs, 1);
    // Only some dragging is required, not a fixed number of events, while the start of the drag
    // must come exactly once.
    EXPECT_GT(drags, 0);
    ASSERT_EQ(begins.size(), 1u);
    ExpectNear(begins[0], {600, 300, 0});
    EXPECT_EQ(ups, 1);
}

}  // namespace
