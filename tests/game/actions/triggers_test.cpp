/*
 * Checks two pieces of the trigger UI: the controller that shows and hides the trigger buttons,
 * and the indicator whose bars fill according to an item's values. Both are driven mostly through
 * static events (item selected, drag stopped, level started, step started), which the tests raise
 * themselves in place of the streamer, level and step objects. Each fixture builds its objects
 * under an inactive root and activates the root last, so the components start with their fields
 * already set. Fill levels are then read after a counted number of frames, 64 to the second.
 */
#include <gtest/gtest.h>

#include "actions_fixture.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/actions/trigger_indicator.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/step_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;

class TriggerButtonsTest : public ActionsTest {
protected:
    void Started() override {
        auto* root = engine::CreateObject("Triggers");
        // The root stays inactive until the whole tree stands, so the controller starts with the
        // buttons and their types already in place.
        root->SetActive(false);
        for (auto type : {TriggerType::Licking, TriggerType::Scratching, TriggerType::Tapping}) {
            auto* object = engine::CreateObject("Button", root);
            object->AddComponent<engine::Button>();
            object->AddComponent<TriggerButton>()->_triggerType = type;
            buttons.push_back(object);
        }
        // This button is inactive in its own right, so activating the root does not bring it up.
        // It is also left out of `buttons`, so Shown() and Hidden() say nothing about it; only the
        // count of 3 covers it.
        auto* inactive = engine::CreateObject("Inactive", root);
        inactive->AddComponent<engine::Button>();
        inactive->AddComponent<TriggerButton>();
        inactive->SetActive(false);
        controller = root->AddComponent<TriggerButtonsController>();
        root->SetActive(true);
    }
    // Not the opposite of Hidden(): if one of the three buttons differs from the others, both
    // return false. That is why the tests assert each state by its own method.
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
    StreamerBehaviour::ItemSelected.Raise(nullptr);
    EXPECT_TRUE(Shown());
    StreamerBehaviour::DragStopped.Raise(nullptr);  // already up: stays up
    EXPECT_TRUE(Shown());

    std::vector<TriggerType> pressed;
    TriggerButtonsController::TriggerButtonPressed.Subscribe([&](TriggerButton* b) {
        pressed.push_back(b->TriggerType());
        EXPECT_TRUE(Shown());  // raised before the buttons go
    });
    // Index 1 is the second type in the creation list, Scratching, which is the one type expected
    // in `pressed`.
    buttons[1]->GetComponent<engine::Button>()->onClick.Raise();
    EXPECT_EQ(pressed, std::vector<TriggerType>{TriggerType::Scratching});
    EXPECT_TRUE(Hidden());

    // The earlier DragStopped came while the buttons were up. Raised now with them hidden, it
    // shows that this event alone can bring them back, and it gives the level start something to
    // hide.
    StreamerBehaviour::DragStopped.Raise(nullptr);
    EXPECT_TRUE(Shown());
    LevelBehaviour::Started.Raise();
    EXPECT_TRUE(Hidden());

    // The events are static and outlive the controller, so its handlers have to go with it. The
    // frame lets the destruction take effect before the next raise.
    engine::Destroy(&controller->Owner());
    Frames(1);
    StreamerBehaviour::ItemSelected.Raise(nullptr);  // no handler of the old controller left
    EXPECT_FALSE(StreamerBehaviour::ItemSelected.HasSubscribers());
}

class TriggerIndicatorTest : public ActionsTest {
protected:
    void Started() override {
        auto* root = engine::CreateObject("Indicator");
        root->SetActive(false);
        indicator = root->AddComponent<TriggerIndicatorBehaviour>();
        indicator->_content = engine::CreateObject("Content", root);
        scratch = Bar("Scratch", root);
        tap = Bar("Tap", root);
        lick = Bar("Lick", root);
        indicator->_scratchElement = scratch;
        indicator->_tapElement = tap;
        indicator->_lickElement = lick;
        root->SetActive(true);
    }
    // The image sits on the same object as the element. The bars hang under the root, not under
    // `_content`, so hiding the content does not deactivate them.
    static TriggerIndicatorElement* Bar(const std::string& name, engine::SceneObject* parent) {
        auto* object = engine::CreateObject(name, parent);
        auto* element = object->AddComponent<TriggerIndicatorElement>();
        element->_fillImage = object->AddComponent<engine::Image>();
        return element;
    }
    static float Fill(TriggerIndicatorElement* e) { return e->_fillImage->FillAmount(); }
    // Arguments come in the order scratch, tap, lick, on a scale of 0 to 100: a value of 50 ends
    // as a fill of 0.5.
    static SelectableData Values(float scratch, float tap, float lick) {
        SelectableData d;
        d._scratchValue = scratch;
        d._tapValue = tap;
        d._lickValue = lick;
        return d;
    }

    TriggerIndicatorBehaviour* indicator = nullptr;
    TriggerIndicatorElement *scratch = nullptr, *tap = nullptr, *lick = nullptr;
};

TEST_F(TriggerIndicatorTest, ShownOnlyWhileASelectionStepRuns) {
    EXPECT_FALSE(indicator->_content->ActiveSelf());
    auto* select = engine::CreateObject("Select")->AddComponent<SelectStep>();
    auto* other = engine::CreateObject("Main")->AddComponent<StepBehaviour>();
    StepController::StepStarted.Raise(select);
    EXPECT_TRUE(indicator->_content->ActiveSelf());
    StepController::StepStarted.Raise(other);
    EXPECT_FALSE(indicator->_content->ActiveSelf());
    // Shows the content again first, so that the null step has something to hide.
    StepController::StepStarted.Raise(select);
    StepController::StepStarted.Raise(nullptr);
    EXPECT_FALSE(indicator->_content->ActiveSelf());
}

TEST_F(TriggerIndicatorTest, BarsFollowTheHighlightedItemFromWhereTheyStand) {
    EXPECT_FLOAT_EQ(Fill(scratch), 0.0f);
    indicator->SetIndicator(Values(100, 50, 0));
    // 33 frames are about 0.516 s, just past the 0.5 s a full bar needs.
    Frames(33);  // a full bar takes 0.5 s
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(tap), 0.5f);
    EXPECT_FLOAT_EQ(Fill(lick), 0.0f);

    indicator->SetIndicator(Values(100, 50, 0));  // the same item: nothing moves
    // A bar restarted from empty would still be far from its target after a single frame, so
    // unchanged readings mean that nothing was restarted.
    Frames(1);
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(tap), 0.5f);

    // Through the selection's event, changed half-way: the bar carries on from where it is.
    auto* object = engine::CreateObject("Item");
    auto* item = object->AddComponent<ItemBehaviour>();
    auto data = std::make_shared<SelectableData>(Values(0, 0, 100));
    item->Data = data;
    SelectBaseBehaviour::ItemSelected.Raise(item);
    // 16 frames are 0.25 s, half of the scratch bar's way from 1 down to 0. The bounds of 0.2 and
    // 0.8 are wide, so the test does not hang on the exact curve.
    Frames(16);
    const float midway = Fill(scratch);
    EXPECT_GT(midway, 0.2f);
    EXPECT_LT(midway, 0.8f);
    // Turns the scratch bar round before it has emptied. One frame later it must lie between
    // midway and midway + 0.2: a restart from 0 would fall below that range, and a jump to 1 would
    // land above it because midway is under 0.8.
    indicator->SetIndicator(Values(100, 0, 0));
    Frames(1);
    EXPECT_GT(Fill(scratch), midway);
    EXPECT_LT(Fill(scratch), midway + 0.2f);
    // 40 frames are 0.625 s, longer than a full bar takes, so both bars have settled.
    Frames(40);
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(lick), 0.0f);
}

}  // namespace
