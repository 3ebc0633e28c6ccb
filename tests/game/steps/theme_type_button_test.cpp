/*
 * Raises a click on one theme button and follows its effects: the subscriber records the chosen
 * theme while the panel is still active, and the panel is inactive once the click returns. A
 * second click, after the component is destroyed, must add nothing to the record.
 */
#include "game/steps/theme_type_button.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "steps_fixture.hpp"

namespace {

using namespace Hushvale;

class ThemeTypeButtonTest : public steps_testing::StepsTest {};

// The theme choice works like the stream-or-video choice although no step opens its panel.
TEST_F(ThemeTypeButtonTest, AClickAnnouncesTheThemeThenHidesThePanelUntilTheButtonIsGone) {
    auto* panelObject = engine::CreateObject("ThemePanel");
    auto* buttonObject = engine::CreateObject("Theme3", panelObject);
    auto* click = buttonObject->AddComponent<engine::Button>();
    auto* button = buttonObject->AddComponent<ThemeTypeButton>();
    button->_themeType = ThemeTypes::Theme3;
    button->_themeTypeContainer = panelObject;
    std::vector<ThemeTypes> chosen;
    ThemeTypeButton::OnThemeTypeSelected.Subscribe([&](ThemeTypes t) {
        chosen.push_back(t);
        EXPECT_TRUE(panelObject->ActiveSelf());  // raised before the panel hides
    });

    click->onClick.Raise();
    EXPECT_EQ(chosen, std::vector<ThemeTypes>{ThemeTypes::Theme3});
    EXPECT_FALSE(panelObject->ActiveSelf());

    // Destroys the ThemeTypeButton component alone, not its object, so the second raise still goes
    // through the same click.
    engine::Destroy(button);
    Frames(1);
    click->onClick.Raise();
    EXPECT_EQ(chosen.size(), 1u);
}

}  // namespace
