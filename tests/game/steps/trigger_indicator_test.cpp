/*
 * Drives the trigger indicator by its events: StepStarted decides whether the content shows, while
 * ItemSelected or a direct SetIndicator call gives the bars new targets. Values out of 100 become
 * fill amounts from 0 to 1 that are reached over time, so the tests run a counted number of frames
 * and then read the images.
 */
#include "game/steps/trigger_indicator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/actions/base_item_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/step_controller.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

class TriggerIndicatorTest : public testing_support::AppTest {
public:
    // Frames of 1/64 s: half a second is exactly 32 frames.
    void Frames(int n) { AppTest::Frames(n, 1.0 / 64.0); }

protected:
    // The root is inactive while the content and the bars are assigned and is activated last, so
    // activation finds every reference in place.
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
    static TriggerIndicatorElement* Bar(const std::string& name, engine::SceneObject* parent) {
        auto* object = engine::CreateObject(name, parent);
        auto* element = object->AddComponent<TriggerIndicatorElement>();
        element->_fillImage = object->AddComponent<engine::Image>();
        return element;
    }
    static float Fill(TriggerIndicatorElement* e) { return e->_fillImage->FillAmount(); }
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
    // Shows the content again first; straight after the other step it would already be hidden, and
    // the null step would prove nothing.
    StepController::StepStarted.Raise(select);
    StepController::StepStarted.Raise(nullptr);
    EXPECT_FALSE(indicator->_content->ActiveSelf());
}

TEST_F(TriggerIndicatorTest, BarsFollowTheHighlightedItemFromWhereTheyStand) {
    EXPECT_FLOAT_EQ(Fill(scratch), 0.0f);
    indicator->SetIndicator(Values(100, 50, 0));
    // 33 frames of 1/64 s are about 0.516 s, one frame more than the half second needs.
    Frames(33);  // a full bar takes 0.5 s
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(tap), 0.5f);
    EXPECT_FLOAT_EQ(Fill(lick), 0.0f);

    indicator->SetIndicator(Values(100, 50, 0));  // the same item: nothing moves
    Frames(1);
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(tap), 0.5f);

    // Through the selection's event, changed half-way: the bar carries on from where it is.
    auto* object = engine::CreateObject("Item");
    auto* item = object->AddComponent<ItemBehaviour>();
    auto data = std::make_shared<SelectableData>(Values(0, 0, 100));
    item->Data = data;
    SelectBaseBehaviour::ItemSelected.Raise(item);
    // 16 frames are 0.25 s, half the time scratch has to fall from 1 to 0. The bounds 0.2 and 0.8
    // leave the exact curve open.
    Frames(16);
    const float midway = Fill(scratch);
    EXPECT_GT(midway, 0.2f);
    EXPECT_LT(midway, 0.8f);
    // Turns scratch round in mid-motion. One frame later it must stand just above midway: a
    // restart from 0 fails the first check, a jump to 1 the second, since midway + 0.2 is below 1.
    indicator->SetIndicator(Values(100, 0, 0));
    Frames(1);
    EXPECT_GT(Fill(scratch), midway);
    EXPECT_LT(Fill(scratch), midway + 0.2f);
    Frames(40);
    EXPECT_FLOAT_EQ(Fill(scratch), 1.0f);
    EXPECT_FLOAT_EQ(Fill(lick), 0.0f);
}

}  // namespace
