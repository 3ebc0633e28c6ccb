/*
 * Plays the built startup scene through the application, with simulated frames and pointer input
 * in place of a player. The fixture builds the scene for each test, and the helpers advance frames
 * until a condition holds, press buttons, or turn a world position into a screen point. The first
 * test follows one level from loading to reward and on to the next level, so each stage relies on
 * the state left by the one before. The second rebuilds the application over a store whose
 * reported health can be switched, and watches the save notice appear and go.
 */
#include "content/startup_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui_input.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/screens/save_notice.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/asmr_type_panel.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/steps/select_step.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

// Holds the scene beside the application that AppTest owns. The ASSERT macros inside the void
// helpers return from the helper alone, so a failed one marks the test as failed but does not stop
// its body.
class StartupSceneTest : public testing_support::AppTest {
protected:
    void Started() override {
        startup = HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR);
        ASSERT_TRUE(startup);
    }
    // Ticks until the condition holds or the limit runs out. The default of 1000 ticks at 0.02
    // seconds gives 20 seconds of game time. The condition is tested before each tick, so one that
    // already holds costs no frame, and it is evaluated once more for the result, so it must be
    // cheap to repeat and free of side effects.
    template <class Pred>
    bool Until(Pred done, int limit = 1000) {
        for (int i = 0; i < limit && !done(); ++i) app->Tick(0.02);
        return done();
    }
    VantorNavigation::PanelManager& panels() { return *VantorNavigation::Nav::Panel(); }
    // Null while another panel is active, so waits that may run during a panel change test it
    // before using it.
    InGamePanel* inGame() { return dynamic_cast<InGamePanel*>(panels().ActivePanelView()); }
    // Raises the click event directly, past the pointer dispatch, so it does not show that the
    // button can be reached by touch. Tap covers that.
    void Click(engine::SceneObject* o) {
        ASSERT_NE(o, nullptr);
        o->GetComponent<engine::Button>()->onClick.Raise();
    }
    engine::UiInput& input() { return app->Service<engine::UiInput>(); }
    // A press and release on the element, through the pointer dispatch.
    void Tap(engine::SceneObject* o) {
        ASSERT_NE(o, nullptr);
        // The centre is taken at the moment of the tap, so an element that is still moving should
        // be waited for first.
        const auto at = o->GetComponent<engine::RectTransform>()->ScreenRect().center();
        input().PointerDown(0, at);
        input().PointerUp(0, at);
        Frames(1);
    }
    // Projects through the main camera and drops the depth. The result goes stale once the camera
    // moves, so callers take it after a blend has ended.
    engine::Vector2 OnScreen(engine::SceneObject* o) {
        const auto p = CameraController::MainCamera()->WorldToScreenPoint(o->GetTransform().Position());
        return {p.x, p.y};
    }
    std::unique_ptr<HushvaleContent::StartupScene> startup;
};

TEST_F(StartupSceneTest, AVideoLevelPlaysFromTheTypePanelToTheGameOverScreen) {
    EXPECT_GE(startup->levels.size(), 5u);
    Frames(5);
    EXPECT_TRUE(panels().CompareActiveContentType("LoadingPanel"));
    EXPECT_EQ(InGameController::Instance()->CurrentLevel(), nullptr);

    // The loading panel holds back the first level until this flag is set, which is why the frames
    // before it still show no level.
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    ASSERT_TRUE(Until([&] { return inGame() != nullptr && inGame()->_asmrTypePanel->ActiveInHierarchy(); }));
    auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Owner().Name(), "Level_" + startup->levels[0]);
    EXPECT_EQ(inGame()->_asmrTypePanel->GetComponent<AsmrTypePanel>()->_title->text, "Beginner Hushling");

    Click(inGame()->_asmrTypePanel->Find("VideoButton"));
    EXPECT_FALSE(inGame()->_asmrTypePanel->ActiveSelf());
    ASSERT_TRUE(Until([&] { return inGame()->SelectButtonParent()->ActiveInHierarchy(); }));
    // The step is looked up again after each wait, because the level replaces its current step as
    // it advances.
    auto* select = dynamic_cast<SelectStep*>(level->Steps()->CurrentStep());
    ASSERT_NE(select, nullptr);
    auto* button = inGame()->_selectButtonPanel.Get();
    auto* first = select->_selectBaseBehaviour->Selectables()[0];
    EXPECT_EQ(button->Item(), first);
    EXPECT_EQ(button->_text->text, "SELECT");  // the first item of every level is free

    button->_button->onClick.Raise();
    EXPECT_EQ(select->SelectedItem(), first);
    EXPECT_FALSE(inGame()->SelectButtonParent()->ActiveSelf());
    ASSERT_TRUE(Until([&] { return dynamic_cast<VideoMainStep*>(level->Steps()->CurrentStep()) != nullptr; }));
    auto* main = static_cast<VideoMainStep*>(level->Steps()->CurrentStep());
    // The first item may be a microphone or another kind, and each kind has its own stand in the
    // main step. Both branches are cast to StandBehaviour because the conditional operator needs
    // one common type.
    StandBehaviour* stand = dynamic_cast<MicrophoneBehaviour*>(first) != nullptr
                                ? static_cast<StandBehaviour*>(main->_microphoneStand.Get())
                                : static_cast<StandBehaviour*>(main->_itemStand.Get());
    // The stand holds several candidate items, and exactly the chosen one may be active. The later
    // search for the shown item relies on this.
    int shown = 0;
    for (auto* item : stand->Items) shown += item->Owner().ActiveSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    auto bars = scene().FindObjectsOfType<ProgressBarPanel>();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(bars[0]->_content->ActiveSelf());
    EXPECT_TRUE(inGame()->_recordingPanel->Owner().ActiveSelf());

    // Tap the item on its stand, choose tapping, then drag over the scene until the performance is done.
    const int before = PlayerData::Instance().FollowerCount();
    const int coinsBefore = PlayerData::Instance().CurrencyAmount();
    // The fade takes every touch while it covers the screen.
    ASSERT_TRUE(Until([&] { return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf(); }));
    // The item's screen position is computed just below, and a camera still blending would carry
    // the item away from that point before the press.
    ASSERT_TRUE(Until([&] { return !CameraController::MainCameraBrain()->IsBlending(); }));
    BaseItemBehaviour* shownItem = nullptr;
    for (auto* item : stand->Items)
        if (item->Owner().ActiveSelf()) shownItem = item;
    auto* streamer = main->_streamer.Get();
    int selections = 0;
    // Counts the static event as well as reading the streamer's active item, so a press that
    // selects twice is noticed.
    StreamerBehaviour::ItemSelected.Subscribe([&](BaseItemBehaviour*) { ++selections; });
    const auto itemAt = OnScreen(&shownItem->Owner());
    input().PointerDown(0, itemAt);
    input().PointerUp(0, itemAt);
    Frames(1);
    EXPECT_EQ(streamer->ActiveItem(), shownItem);
    EXPECT_EQ(selections, 1);
    auto* tap = inGame()->Owner().Find("TriggerButtons/TapButton");
    // Choosing an item starts a camera move, and the trigger button is pressed after both the
    // button and the camera have settled.
    ASSERT_TRUE(Until([&] { return tap->ActiveInHierarchy() && !CameraController::MainCameraBrain()->IsBlending(); }));
    Tap(tap);
    EXPECT_FALSE(tap->ActiveSelf());
    ASSERT_TRUE(Until([&] { return TutorialController::Instance()->IsPlaying(); }));
    bool reactions = false;
    // Subscribed before the drag begins, so the event cannot be raised unheard while the
    // performance is finishing.
    SocialMediaPanel::ReactionsCompleted.Subscribe([&] { reactions = true; });
    const engine::Vector2 spot{400, 420};
    input().PointerDown(0, spot);
    // The pointer stays down while it swings up to 40 pixels either side of x = 400, with one move
    // per frame so that each frame sees fresh motion. The loop ends when the social media panel
    // opens, or after 799 moves, in which case the progress check below reports the failure.
    for (int i = 1; i < 800 && !inGame()->_socialMediaPanel->IsOpen(); ++i) {
        input().PointerMove(0, {spot.x + 40.0f * std::sin(0.2f * static_cast<float>(i)), spot.y + 12.0f});
        Frames(1);
    }
    input().PointerUp(0, spot);
    EXPECT_EQ(streamer->Progress(), 1.0f);
    EXPECT_TRUE(streamer->HasSucceeded());
    ASSERT_TRUE(Until([&] { return reactions; }));
    ASSERT_TRUE(Until([&] { return panels().CompareActiveContentType("GameOverPanel"); }));
    EXPECT_GT(PlayerData::Instance().FollowerCount(), before);
    // The level's outcome was stored when it completed: the screen only shows it.
    const int coins = PlayerData::Instance().CurrencyAmount();
    // The reward for this level lies from 100 up to, but not including, 200 coins. It is compared
    // with the balance taken before the performance, so the starting amount does not matter.
    EXPECT_GE(coins - coinsBefore, 100);
    EXPECT_LT(coins - coinsBefore, 200);
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 2);
    // The league table climbs, then the claim button flies the coins in.
    auto* gameOver = dynamic_cast<Hushvale::GameOverPanel*>(panels().ActivePanelView());
    ASSERT_NE(gameOver, nullptr);
    // The claim button stays disabled for a while after the panel appears. Click raises the event
    // without looking at that state, so the wait has to be explicit.
    ASSERT_TRUE(Until([&] { return gameOver->ClaimButton()->IsInteractable(); }));
    EXPECT_TRUE(gameOver->LeaderboardTableElement()->Owner().ActiveInHierarchy());
    Click(&gameOver->ClaimButton()->Owner());
    ASSERT_TRUE(Until([&] { return inGame() != nullptr && panels().CompareActiveContentType("InGamePanel"); }));
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), coins) << "paid once";
    ASSERT_TRUE(Until([&] { return InGameController::Instance()->CurrentLevel() != nullptr; }));
    // Player level 2 corresponds to index 1 in the level list, since the first level was index 0.
    EXPECT_EQ(InGameController::Instance()->CurrentLevel()->Owner().Name(), "Level_" + startup->levels[1]);
}

// Holds its values like the memory store, and refuses to save them while told to.
class RefusingStore final : public engine::PreferenceStore {
public:
    // Public so that the test can flip it while the application owns the store.
    bool refusing = false;

    bool HasKey(std::string_view key) const override { return _inner->HasKey(key); }
    int32_t GetInt(std::string_view key, int32_t def) const override { return _inner->GetInt(key, def); }
    float GetFloat(std::string_view key, float def) const override { return _inner->GetFloat(key, def); }
    std::string GetString(std::string_view key, std::string_view def) const override {
        return _inner->GetString(key, def);
    }
    bool GetBool(std::string_view key, bool def) const override { return _inner->GetBool(key, def); }
    int64_t GetLong(std::string_view key, int64_t def) const override { return _inner->GetLong(key, def); }
    void SetInt(std::string_view key, int32_t value) override { _inner->SetInt(key, value); }
    void SetFloat(std::string_view key, float value) override { _inner->SetFloat(key, value); }
    void SetString(std::string_view key, std::string_view value) override { _inner->SetString(key, value); }
    void SetBool(std::string_view key, bool value) override { _inner->SetBool(key, value); }
    void SetLong(std::string_view key, int64_t value) override { _inner->SetLong(key, value); }
    void DeleteKey(std::string_view key) override { _inner->DeleteKey(key); }
    void DeleteAll() override { _inner->DeleteAll(); }
    // The flag changes this report and nothing else: the setters go on writing to the inner store.
    // A default SaveHealth stands for saving that works.
    engine::SaveHealth Health() const override {
        if (!refusing) return {};
        return {engine::SaveProblem::DiskFull, "database or disk is full", 3};
    }

private:
    std::unique_ptr<engine::PreferenceStore> _inner = engine::MakeMemoryPreferenceStore();
};

TEST_F(StartupSceneTest, ANoticeOverEveryScreenSaysWhileProgressIsNotBeingSaved) {
    // The scene is released before the application it was built on, and both go before a new pair
    // is made with the other store.
    startup.reset();
    app.reset();
    auto store = std::make_unique<RefusingStore>();
    // Taken before the pointer is moved into the configuration. Moving a unique_ptr leaves the
    // object where it is, so the reference holds for as long as the store lives.
    RefusingStore& refusing = *store;
    auto config = testing_support::TestConfig();
    config.preferences = std::move(store);
    app = std::make_unique<engine::Application>(std::move(config));
    startup = HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR);
    ASSERT_TRUE(startup);
    Frames(2);
    auto* notice = engine::FindFirstObjectOfType<SaveNotice>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->Shown());

    refusing.refusing = true;
    // The notice follows the store's health by the next frame, so each change of the flag is given
    // one.
    Frames(1);
    EXPECT_TRUE(notice->Shown());
    // The wording belongs to the notice: the store's own message, "database or disk is full", is
    // not what the player reads.
    EXPECT_EQ(notice->_text.Get()->text, "Progress is not being saved: the disk is full");
    const auto rect = notice->_notice.Get()->GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_GT(rect.width, 0.0f);
    refusing.refusing = false;
    Frames(1);
    EXPECT_FALSE(notice->Shown()) << "gone once saving works again";
}

}  // namespace
