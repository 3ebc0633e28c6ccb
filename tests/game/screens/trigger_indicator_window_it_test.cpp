// The select step in a real window: the indicator's bars beside the turntable follow the item in
// front as the player turns it, and go when the step ends; pictured at a landscape and a portrait
// size (into $HUSHVALE_SCREENSHOT_DIR when set, for the docs).
#include <gtest/gtest.h>

#include <string>

#include "engine/ui_input.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/trigger_indicator.hpp"
#include "game/stream/camera_controller.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "startup_window_fixture.hpp"

namespace {

using namespace Hushvale;

// The whole scenario lives in the fixture, so both window sizes run the same steps and differ only
// in the template arguments and the picture's name.
template <int W, int H>
class IndicatorWindowTest : public screens_testing::SizedStartupWindowTest<W, H> {
public:
    using Base = screens_testing::SizedStartupWindowTest<W, H>;
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        VantorGM::VorGmControllerBase::SetIsInitialized(true);
    }
    // Runs one frame at a time until the condition holds, testing it before the first frame and
    // once more after the last. A condition that is already true costs no frames, and one that
    // never comes true ends in false after the limit instead of hanging the test.
    template <class Pred>
    bool Until(Pred done, int limit = 1500) {
        for (int i = 0; i < limit && !done(); ++i) this->Frames(1);
        return done();
    }
    // Looked up afresh on each call because the active panel changes during the run. It is null
    // while another kind of panel is active.
    InGamePanel* panel() { return dynamic_cast<InGamePanel*>(VantorNavigation::Nav::Panel()->ActivePanelView()); }
    // True once the crossfade's object is switched off and the main camera has finished blending.
    bool Settled() {
        return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf() &&
               !CameraController::MainCameraBrain()->IsBlending();
    }
    // Drags left from the middle of the window in six moves of 20 pixels, one per frame. In the
    // 390-wide window x goes from 195 to 75, so the finger stays inside at both sizes. It is a
    // single touch, which turns the table by one item.
    void Turn() {
        auto& input = this->app->template Service<engine::UiInput>();
        const engine::Vector2 from{W * 0.5f, H * 0.5f};
        input.PointerDown(0, from);
        for (int i = 1; i <= 6; ++i) {
            input.PointerMove(0, {from.x - 20.0f * static_cast<float>(i), from.y});
            this->Frames(1);
        }
        input.PointerUp(0, {from.x - 120.0f, from.y});
        this->Frames(1);
    }
    // Each bar stands at the item's value for its kind.
    void ExpectBarsOf(const TriggerIndicatorBehaviour& indicator, const BaseItemBehaviour& item) {
        ASSERT_TRUE(item.Data);
        const struct {
            TriggerType type;
            const TriggerIndicatorElement* bar;
        } bars[] = {{TriggerType::Scratching, indicator._scratchElement.Get()},
                    {TriggerType::Tapping, indicator._tapElement.Get()},
                    {TriggerType::Licking, indicator._lickElement.Get()}};
        for (const auto& b : bars) {
            SCOPED_TRACE(TriggerKindOf(b.type).label);
            ASSERT_NE(b.bar, nullptr);
            // The kind's value is a pointer to a member of the item's data, so one loop reads a
            // different field for each bar. Data runs to 100 and the fill to 1: a value of 65
            // expects a fill of 0.65.
            EXPECT_NEAR(b.bar->_fillImage->FillAmount(), (*item.Data).*TriggerKindOf(b.type).value / 100.0f, 1e-4);
        }
    }

    // Goes from the type choice through the select step to the step after it. It returns void
    // because gtest's fatal assertions need that.
    void PlayTheSelectStep(const std::string& picture) {
        ASSERT_TRUE(Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy(); }));
        auto* indicator = panel()->Owner().template GetComponentInChildren<TriggerIndicatorBehaviour>();
        ASSERT_NE(indicator, nullptr);
        EXPECT_FALSE(indicator->_content->ActiveInHierarchy()) << "only while an item is chosen";
        // Raises the click event directly, so no pointer position is needed and the layout at
        // either size does not matter.
        panel()->_asmrTypePanel->Find("VideoButton")->template GetComponent<engine::Button>()->onClick.Raise();
        auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(Until([&] { return dynamic_cast<SelectStep*>(level->Steps()->CurrentStep()) != nullptr; }));
        // The static cast is sound because the wait just above ended on a current step of this
        // type.
        auto* table = static_cast<SelectStep*>(level->Steps()->CurrentStep())->_selectBaseBehaviour.Get();
        ASSERT_TRUE(Until([&] { return Settled(); }));
        this->Frames(40);  // a full bar moves in half a second
        EXPECT_TRUE(indicator->_content->ActiveInHierarchy());
        ExpectBarsOf(*indicator, *table->Selectables()[0]);

        Turn();
        // Fatal, because the bars are compared with item 1 next and that means nothing if another
        // item is in front.
        ASSERT_EQ(table->SelectedItemIndex(), 1);
        // Gives the bars time to travel from the first item's values to the second's, so both the
        // check and the picture see them at rest.
        this->Frames(40);
        ExpectBarsOf(*indicator, *table->Selectables()[1]);
        this->Shot(picture);

        panel()->_selectButtonPanel->_button->onClick.Raise();
        // The step has ended when the current step is no longer a SelectStep, which also covers
        // there being no step at all.
        ASSERT_TRUE(Until([&] { return dynamic_cast<SelectStep*>(level->Steps()->CurrentStep()) == nullptr; }));
        EXPECT_FALSE(indicator->_content->ActiveInHierarchy());
    }
};

using Landscape = IndicatorWindowTest<1280, 720>;
using Portrait = IndicatorWindowTest<390, 844>;

// Each size writes its own file name, so neither picture overwrites the other.
TEST_F(Landscape, TheBarsBesideTheTurntableFollowTheItemInFront) { PlayTheSelectStep("trigger_indicator.png"); }
TEST_F(Portrait, TheBarsBesideTheTurntableFollowTheItemInFront) { PlayTheSelectStep("trigger_indicator_portrait.png"); }

}  // namespace
