/*
 * Covers how the input controller treats a second finger when multi-touch is off. A full-screen
 * image catches the touches, the UI input service delivers them, and the x coordinate of each
 * reported press and release is recorded to tell the touches apart.
 */
#include "game/steps/stand_ins.hpp"

#include <gtest/gtest.h>

#include "engine/ui_input.hpp"
#include "game/flow/stand_ins.hpp"
#include "support/app_fixture.hpp"

namespace {

using Hushvale::InputController;

class InputControllerTest : public testing_support::AppTest {
protected:
    void Started() override {
        auto* canvas = engine::CreateObject("UI");
        canvas->AddComponent<engine::RectTransform>()->Stretch();
        canvas->AddComponent<engine::Canvas>();
        auto* catcher = engine::CreateObject("Catcher", canvas);
        catcher->AddComponent<engine::RectTransform>()->Stretch();
        // The image is transparent but still gives the UI something to hit.
        catcher->AddComponent<engine::Image>()->color = engine::Color::clear();
        catcher->AddComponent<InputController>();
        InputController::PointerDown.Subscribe([this](engine::Vector2 p) { downs.push_back(p.x); });
        InputController::PointerUp.Subscribe([this](engine::Vector2 p) { ups.push_back(p.x); });
    }
    std::vector<float> downs, ups;
};

TEST_F(InputControllerTest, WithMultiTouchOffOnlyTheFirstTouchIsTracked) {
    Hushvale::InputSettings::MultiTouchEnabled = false;
    auto& input = app->Service<engine::UiInput>();
    input.PointerDown(1, {100, 100});
    input.PointerDown(2, {200, 100});
    input.PointerUp(2, {200, 100});
    // Releasing the tracked touch frees the controller, so the next press is accepted even though
    // finger 2 was ignored before: the presses at 100 and 300 count, the one at 200 does not.
    input.PointerUp(1, {100, 100});
    input.PointerDown(2, {300, 100});
    input.DispatchNow();
    EXPECT_EQ(downs, (std::vector<float>{100, 300}));
    EXPECT_EQ(ups, std::vector<float>{100});
}

}  // namespace
