/*
 * Opens the in-game panel inside the real start-up scene and checks which of its parts show in
 * response to events. The tests raise static events, as the stream, the hands and the items would,
 * and then read the panel's child elements. Closing the panel must drop its subscriptions, since
 * those events outlive any one opening.
 */
#include "game/screens/in_game_panel.hpp"

#include <gtest/gtest.h>

#include "content/startup_scene.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/select_button.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "navigation/nav.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

// The in-game panel as the start-up scene lays it out, opened by the panel manager.
class InGamePanelTest : public testing_support::AppTest {
protected:
    // The level is set before the panel opens, so the caption is expected to read it on opening.
    // The cast yields null if another panel is active, which the last check turns into a failure.
    void Started() override {
        startup = HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_DIR);
        ASSERT_TRUE(startup);
        Frames(2);
        PlayerData::Instance().SetPlayerLevel(3);
        VantorNavigation::Nav::Panel()->ChangePanel("InGamePanel");
        Frames(2);
        panel = dynamic_cast<InGamePanel*>(VantorNavigation::Nav::Panel()->ActivePanelView());
        ASSERT_NE(panel, nullptr);
    }
    std::unique_ptr<HushvaleContent::StartupScene> startup;
    InGamePanel* panel = nullptr;
};

TEST_F(InGamePanelTest, OpensOnTheCaptionAndTheTypeChoiceAndPostsTheStreamsPhotoOnlyWhileOpen) {
    EXPECT_EQ(panel->_levelText->text, "LEVEL 3");
    EXPECT_TRUE(SuccessWords::InGamePanelActive());  // the hands and the tongue may pop words now
    EXPECT_TRUE(panel->_asmrTypePanel->ActiveInHierarchy());
    EXPECT_FALSE(panel->SelectButtonParent()->ActiveSelf());
    EXPECT_FALSE(panel->_recordingPanel->Owner().ActiveSelf());
    EXPECT_FALSE(panel->_successWordsElement->_successWord->Owner().ActiveSelf());

    engine::Texture2D picture(4, 4);
    const auto photo = app->Service<engine::TextureRegistry>().Add(std::move(picture));
    // The texture moves into the registry, and from here on the photo is known by the returned
    // handle, which is what the event carries and the card is compared with.
    StreamerBehaviour::Succeeded.Raise(photo);
    EXPECT_TRUE(panel->_socialMediaPanel->IsOpen());
    EXPECT_EQ(panel->_socialMediaPanel->Photo(), photo);
    SuccessWords::HandWordShot.Raise(engine::Vector2{10, 10});
    EXPECT_TRUE(panel->_successWordsElement->_successWord->Owner().ActiveSelf());

    VantorNavigation::Nav::Panel()->Close();
    Frames(1);
    EXPECT_FALSE(SuccessWords::InGamePanelActive());
    EXPECT_FALSE(panel->_socialMediaPanel->IsOpen());
    // Having no subscribers at all shows that the panel was the last listener. Raising the event
    // again below then confirms that a late photo cannot reopen the card.
    EXPECT_FALSE(StreamerBehaviour::Succeeded.HasSubscribers());
    EXPECT_FALSE(SuccessWords::HandWordShot.HasSubscribers());
    StreamerBehaviour::Succeeded.Raise(photo);
    EXPECT_FALSE(panel->_socialMediaPanel->IsOpen());
}

TEST_F(InGamePanelTest, TheSelectButtonGetsTheItemBeforeItsCardShows) {
    auto data = std::make_shared<SelectableData>();
    data->RefreshGuid();
    data->_name = "Soap";
    auto* item = engine::CreateObject("Soap")->AddComponent<ItemBehaviour>();
    // The data is attached before the event is raised because the button takes its caption,
    // "Soap", from it during that call; no frame is stepped before the checks.
    item->Data = data;
    BaseItemBehaviour::SelectOnBoardRequested.Raise(item);
    EXPECT_EQ(panel->_selectButtonPanel->Item(), item);
    EXPECT_TRUE(panel->SelectButtonParent()->ActiveSelf());
    EXPECT_EQ(panel->_selectButtonPanel->_itemText->text, "Soap");
    BaseItemBehaviour::SelectPanelHideRequested.Raise();
    EXPECT_FALSE(panel->SelectButtonParent()->ActiveSelf());
    panel->ToggleRecording(true);
    EXPECT_TRUE(panel->_recordingPanel->Owner().ActiveSelf());
}

}  // namespace
