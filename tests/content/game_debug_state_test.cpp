/*
 * Checks the game state behind the debug options against the real start-up scene. One test reads
 * the league text before and after the scene exists and then swaps the game-over panel for a
 * different kind. The other invokes the two test-event options and calls Report directly,
 * collecting what comes out of the analytics controller's ReportSent event.
 */
#include "content/game_debug_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/vor_analytics_controller.hpp"
#include "content/startup_scene.hpp"
#include "debug/debug_options.hpp"
#include "engine/debug_option_registry.hpp"
#include "navigation/nav.hpp"
#include "runtime/json.hpp"
#include "support/app_fixture.hpp"

namespace {

using engine::DebugOptionRegistry;

class GameDebugStateTest : public testing_support::AppTest {};

TEST_F(GameDebugStateTest, TheStartedGameShowsTheShippedLeagues) {
    // The options are registered before any scene is built, and the same registration later shows
    // the full league text. The text is thus worked out when it is read, not when the option is
    // registered.
    Hushvale::DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Text("LeagueData"), "") << "no scene yet";
    EXPECT_EQ(HushvaleContent::GameDebugState().GameOverLeagues(), std::nullopt) << "no navigation";

    ASSERT_TRUE(HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR));
    Frames(3);
    EXPECT_EQ(DebugOptionRegistry::Text("LeagueData"),
              "\nLeague Name: BRONZE\nTotal Competitors: 30\nMin Progress: 3\nMax Progress: 6\n"
              "\nLeague Name: SILVER\nTotal Competitors: 60\nMin Progress: 4\nMax Progress: 9\n"
              "\nLeague Name: GOLD\nTotal Competitors: 120\nMin Progress: 6\nMax Progress: 14\n"
              "\nLeague Name: DIAMOND\nTotal Competitors: 250\nMin Progress: 8\nMax Progress: 20\n");

    // Another kind of panel under that name is not a league table.
    auto* panels = VantorNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    auto* plain = engine::CreateObject("PlainPanel")->AddComponent<VantorNavigation::PanelView>();
    // This overwrites the definition stored under the game-over type. The lookup then finds a
    // panel of the wrong class and must answer with no leagues, the same result as with no
    // navigation at all.
    panels->Definitions()[HushvaleContent::GameDebugState::GameOverPanelType] =
        engine::Ref<VantorNavigation::ContentBase>(plain);
    EXPECT_EQ(HushvaleContent::GameDebugState().GameOverLeagues(), std::nullopt);
}

TEST_F(GameDebugStateTest, TestEventsReachTheAnalyticsHub) {
    ASSERT_TRUE(HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR));
    Hushvale::DebugOptions::OnStartup();
    std::vector<std::pair<std::string, std::string>> sent;
    // The handler writes to a local by reference, so the event must not be raised after this
    // test's scope ends.
    VantorAnalytics::VorAnalyticsController::ReportSent.Subscribe(
        [&](const std::string& name, std::optional<float> value, const VantorAnalytics::AnalyticsParameters& p) {
            EXPECT_FALSE(value);
            // Parameters are optional. An event without them is recorded as "none", which keeps it
            // distinct from an event with an empty object.
            sent.emplace_back(name, p ? VantorUtilities::Json::Serialize(VantorUtilities::JsonValue(*p)) : "none");
        });
    ASSERT_TRUE(DebugOptionRegistry::Invoke("SendStringAndIntParameter"));
    ASSERT_TRUE(DebugOptionRegistry::Invoke("SendOnlyStringParameter"));
    // A default-constructed Json is null, and it must arrive as absent parameters rather than as a
    // serialized null.
    HushvaleContent::GameDebugState().Report("Plain", engine::Json());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Test Event 1", R"({"TestKey1":"TestValue1","TestKey2":33})"},
        {"Test Event 2", R"({"TestKey1":"TestValue1","TestKey2":"TestValue2"})"},
        {"Plain", "none"},
    };
    EXPECT_EQ(sent, expected);
}

}  // namespace
