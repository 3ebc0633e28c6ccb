/*
 * Checks when the trigger buttons are on screen: they come up when an item is picked or paused,
 * and go when one is pressed or a level starts. The controller hears of this through shared
 * events, which the tests raise directly.
 */
#include <gtest/gtest.h>

#include "actions_fixture.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/flow/level_behaviour.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;

class TriggerButtonsTest : public ActionsTest {
protected:
    void Started() override {
        auto* root = engine::CreateObject("Triggers");
        // Built while inactive, so that the controller first wakes when its buttons are all in
        // place.
        root->SetActive(false);
        // The order matters to the test, which presses buttons[1] as the scratching one.
        for (auto type : {TriggerType::Licking, TriggerType::Scratching, TriggerType::Tapping}) {
            auto* object = engine::CreateObject("Button", root);
            object->AddComponent<engine::Button>();
            object->AddComponent<TriggerButton>()->_triggerType = type;
            buttons.push_back(object);
        }
        auto* inactive = engine::CreateObject("Inactive", root);
        inactive->AddComponent<engine::Button>();
        inactive->AddComponent<TriggerButton>();
        // Switched off by its own flag, unlike the other three, which are off only through their
        // parent until the root is activated.
        inactive->SetActive(false);
        controller = root->AddComponent<TriggerButtonsController>();
        root->SetActive(true);
    }
    // This and Hidden both ask for every button, so a half-shown bar fails either check.
    bool Shown() const {
        for (auto* b : buttons)
            if (!b->ActiveSelf()) return false;
        return true;
    }
    bool Hidden() const {
        for (auto* b : buttons)
            if (b->ActiveSelf()) return false;
        return true;
    }
    std::vector<engine::SceneObject*> buttons;
    TriggerButtonsController* controller = nullptr;
};

TEST_F(TriggerButtonsTest, ButtonsShowAfterAPickAndHideOnAPressOrALevelStart) {
    EXPECT_EQ(controller->Buttons().size(), 3u);  // the inactive one never takes part
    EXPECT_TRUE(Hidden());
    PerformedItem::Picked.Raise(nullptr);
    EXPECT_TRUE(Shown());
    PerformedItem::Paused.Raise(nullptr);  // already up: stays up
    EXPECT_TRUE(Shown());

    std::vector<TriggerType> pressed;
    TriggerButtonsController::TriggerButtonPressed.Subscribe([&](TriggerButton* b) {
        pressed.push_back(b->TriggerType());
        EXPECT_TRUE(Shown());  // raised before the buttons go
    });
    buttons[1]->GetComponent<engine::Button>()->onClick.Raise();
    EXPECT_EQ(pressed, std::vector<TriggerType>{TriggerType::Scratching});
    EXPECT_TRUE(Hidden());

    PerformedItem::Paused.Raise(nullptr);
    EXPECT_TRUE(Shown());
    LevelBehaviour::Started.Raise();
    EXPECT_TRUE(Hidden());

    // The events outlive the controller, so a handler left behind would run on a destroyed object;
    // the frame lets the removal finish first.
    engine::Destroy(&controller->Owner());
    Frames(1);
    PerformedItem::Picked.Raise(nullptr);  // no handler of the old controller left
    EXPECT_FALSE(PerformedItem::Picked.HasSubscribers());
}

}  // namespace
