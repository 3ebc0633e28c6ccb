/*
 * Covers the panel that shows the player's title and follower count, and the type button that
 * closes it. The fixture builds the panel inactive and wires its text fields, so a test first sets
 * the player data and then activates the panel to make it show that data. The second test also
 * puts a button inside the panel and follows one click from the selection event to the hidden
 * panel.
 */
#include "game/steps/asmr_type_panel.hpp"

#include <gtest/gtest.h>

#include "game/steps/asmr_type_button.hpp"
#include "steps_fixture.hpp"

namespace {

using namespace Hushvale;
using steps_testing::StepsTest;

class AsmrTypePanelTest : public StepsTest {
protected:
    void Started() override {
        StepsTest::Started();
        panelObject = engine::CreateObject("TypePanel");
        // Inactive before the component is added, so the panel is not shown until the text fields
        // below are assigned.
        panelObject->SetActive(false);
        panel = panelObject->AddComponent<AsmrTypePanel>();
        panel->_title = engine::CreateObject("Title", panelObject)->AddComponent<engine::Text>();
        panel->_followerCount = engine::CreateObject("Followers", panelObject)->AddComponent<engine::Text>();
    }
    engine::SceneObject* panelObject = nullptr;
    AsmrTypePanel* panel = nullptr;
};

TEST_F(AsmrTypePanelTest, TitleByLevelPulsesOnTheFirstLevelOfEachTitle) {
    const std::vector<std::tuple<int, std::string, bool>> cases = {
        {1, "Beginner Hushling", true}, {3, "Beginner Hushling", false}, {4, "Average Hushling", true},
        {6, "Average Hushling", false}, {7, "Skilled Hushling", true},   {8, "Skilled Hushling", false},
        {10, "Expert Hushling", true},  {13, "Expert Hushling", false},
    };
    // One panel serves all cases, so each pass ends by hiding it and the next activation refreshes
    // the title. Level 3 keeps the title of level 1 and must not pulse, while level 4 is the first
    // with a new title and must.
    for (const auto& [level, title, pulses] : cases) {
        SCOPED_TRACE(level);
        player().SetPlayerLevel(level);
        panelObject->SetActive(true);
        EXPECT_EQ(panel->_title->text, title);
        Frames(1);
        EXPECT_EQ(panel->IsPulsing(), pulses);
        // Sixty frames of 0.02 s make 1.2 s, enough for the pulse to end and the scale to return
        // to 1.
        Frames(60);  // 0.5 s out and back
        EXPECT_FALSE(panel->IsPulsing());
        EXPECT_NEAR(panel->_title->Owner().GetTransform().LocalScale().x, 1.0f, 1e-4f);
        panelObject->SetActive(false);
    }
}

TEST_F(AsmrTypePanelTest, FollowerTextAndTheTypeButtonHidesItsPanel) {
    player().SetFollowerCount(3);
    panelObject->SetActive(true);
    EXPECT_EQ(panel->_followerCount->text, "3 Followers");

    auto* buttonObject = engine::CreateObject("Video", panelObject);
    buttonObject->AddComponent<engine::Button>();
    auto* button = buttonObject->AddComponent<AsmrTypeButton>();
    button->_asmrType = AsmrTypes::Video;
    button->_asmrTypeContainer = panelObject;
    std::vector<AsmrTypes> chosen;
    AsmrTypeButton::OnAsmrTypeSelected.Subscribe([&](AsmrTypes t) {
        chosen.push_back(t);
        EXPECT_TRUE(panelObject->ActiveSelf());  // raised before the panel hides
    });
    buttonObject->GetComponent<engine::Button>()->onClick.Raise();
    EXPECT_EQ(chosen, std::vector<AsmrTypes>{AsmrTypes::Video});
    EXPECT_FALSE(panelObject->ActiveSelf());
}

}  // namespace
