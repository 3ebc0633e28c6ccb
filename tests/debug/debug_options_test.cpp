/*
 * Drives the debug console's options by name through DebugOptionRegistry and looks for the effects
 * in the preference store, the player data, the requests received by a scripted tracker and the
 * application's quit flag. DebugOptions::OnStartup fills the registry, so it has to run before an
 * option is looked up, and again after Relaunch, which empties the registry but keeps the stored
 * preferences. Options that reach the player data also need PlayerStats initialised, and the A/B
 * fields need a registered client. The last test replaces the real game state with a fake one.
 */
#include "debug/debug_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/debug_option_registry.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "gm/reporting_fixture.hpp"

namespace {

using engine::DebugOptionRegistry;
using engine::OptionKind;
using Hushvale::DebugOptions;
using Hushvale::PlayerData;

// Adds nothing of its own: the store, the scripted answers and helpers such as Register and
// Relaunch are inherited.
class DebugOptionsTest : public gm_testing::ReportingTest {};

TEST_F(DebugOptionsTest, ShowsEveryEntryUnderItsCategoryInPriorityOrder) {
    DebugOptions::OnStartup();
    // A second registration would double the 17 entries expected below, which the size check would
    // catch.
    DebugOptions::OnStartup();  // once per run
    struct Shown {
        std::string category, label;
        OptionKind kind;
    };
    std::vector<Shown> shown;
    // Flattens the sections into one list, so a single comparison covers the order of the
    // categories and the order inside each of them.
    for (const auto& section : DebugOptionRegistry::Sections())
        for (const auto* item : section.items)
            shown.push_back({section.category, item->entry.Shown(), item->entry.kind});
    const std::vector<Shown> expected = {
        {"AbTest", "ABTestId", OptionKind::Integer},
        {"AbTest", "ABTestGroup", OptionKind::Integer},
        {"AbTest", "Update AbTest", OptionKind::Action},
        {"AbTest", "Clear AbTest", OptionKind::Action},
        {"Jenkins Informations", "ItemName", OptionKind::Text},
        {"Jenkins Informations", "BuildNumber", OptionKind::Text},
        {"Jenkins Informations", "BuildParameters", OptionKind::Text},
        {"Device Options", "ClearPreferences", OptionKind::Action},
        {"GamePlay", "PlayerId", OptionKind::Text},
        {"GamePlay", "ConnectedServer", OptionKind::Text},
        {"GamePlay", "CurrencyAmount", OptionKind::Integer},
        {"GamePlay", "Level", OptionKind::Integer},
        {"AnalyticsTest", "SendStringAndIntParameter", OptionKind::Action},
        {"AnalyticsTest", "SendOnlyStringParameter", OptionKind::Action},
        {"Leaderboard", "LeagueData", OptionKind::Text},
        {"Leaderboard", "League", OptionKind::Integer},
        {"Leaderboard", "PositionInTheLeague", OptionKind::Integer},
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].category, expected[i].category) << i;
        EXPECT_EQ(shown[i].label, expected[i].label) << i;
        EXPECT_EQ(shown[i].kind, expected[i].kind) << i;
    }
    // These three wipe stored data, or may do so once the tracker answers, so the registry must
    // ask before running them. Sending a test event does not need that.
    for (const char* destructive : {"ClearPreferences", "Update AbTest", "Clear AbTest"})
        EXPECT_TRUE(DebugOptionRegistry::Find(destructive)->entry.needsConfirmation) << destructive;
    EXPECT_FALSE(DebugOptionRegistry::Find("SendOnlyStringParameter")->entry.needsConfirmation);
}

TEST_F(DebugOptionsTest, BuildInformationAndServer) {
    DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Text("ConnectedServer"), "GM : https://tracker.test/tracker");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The rest of the name may vary from build to build.
    EXPECT_EQ(DebugOptionRegistry::Text("ItemName").rfind("hushvale-", 0), 0u);
    const std::string parameters = DebugOptionRegistry::Text("BuildParameters");
    // The parameters are shown one per line. No comma may remain, and the newline before "Commit:
    // " proves that it starts a line of its own.
    EXPECT_EQ(parameters.find(','), std::string::npos);
    EXPECT_NE(parameters.find("Build Type: "), std::string::npos);
    EXPECT_NE(parameters.find("\nCommit: "), std::string::npos);
}

TEST_F(DebugOptionsTest, PlayerIdBeforeAndAfterRegistration) {
    DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Text("PlayerId"), "Not Initialized yet.");
    EXPECT_EQ(DebugOptionRegistry::Integer("ABTestId"), 0);
    Register();
    // The registry learns it from the property-changed notification, not by polling.
    EXPECT_EQ(DebugOptionRegistry::Text("PlayerId"), "123456789012");
    // Both values come with the registration answer. Until then they read 0, which is also what an
    // edit made too early leaves behind.
    EXPECT_EQ(DebugOptionRegistry::Integer("ABTestId"), 4);
    EXPECT_EQ(DebugOptionRegistry::Integer("ABTestGroup"), 2);
}

TEST_F(DebugOptionsTest, AbTestFieldsSetBeforeTheClientRunsStayZeroWithAWarning) {
    DebugOptions::OnStartup();
    for (const char* field : {"ABTestId", "ABTestGroup"}) {
        SCOPED_TRACE(field);
        // The edit is dropped, not queued: the field reads 0 straight afterwards, and exactly one
        // warning names the field.
        DebugOptionRegistry::SetInteger(field, 5);
        EXPECT_EQ(DebugOptionRegistry::Integer(field), 0);
        EXPECT_EQ(LinesWith(std::string("the management client is not running; ") + field + " stays 0."), 1u);
    }
}

TEST_F(DebugOptionsTest, EditedLevelIsStoredAndReadByTheNextLoad) {
    // Binds the player's stats to the store. Without it an edit through the console changes
    // nothing, as EditsBeforeThePlayerDataLoadsChangeNothing shows.
    ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    DebugOptions::OnStartup();
    std::vector<std::string> changed;
    DebugOptions::Current().PropertyChangedEvent.Subscribe([&](const std::string& name) { changed.push_back(name); });

    ASSERT_TRUE(DebugOptionRegistry::SetInteger("Level", 7));
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 7);
    EXPECT_EQ(store->GetInt("PlayerLevel", -1), 7) << "stored at once, not at the next periodic save";
    EXPECT_EQ(DebugOptionRegistry::Integer("Level"), 7);
    // One edit gives one notification, carrying the option's name.
    EXPECT_EQ(changed, std::vector<std::string>{"Level"});
    // PlayerId is a text option, so an integer edit is refused with false. The registry separates
    // this from an accepted edit that has no effect, which returns true.
    EXPECT_FALSE(DebugOptionRegistry::SetInteger("PlayerId", 3)) << "read-only";

    Relaunch();
    // The registry does not survive a relaunch, so the level read below must come from the store
    // and not from an old entry.
    EXPECT_TRUE(DebugOptionRegistry::Empty());
    ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    // Read before OnStartup runs again, which shows that the player data loads the edited level
    // without help from the console.
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 7);
    DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Integer("Level"), 7);
}

// A won level changes the coins and the level under the console; its fields follow by the next frame.
TEST_F(DebugOptionsTest, PlayerValuesChangedByTheGameShowByTheNextFrame) {
    ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    DebugOptions::OnStartup();
    std::vector<std::string> changed;
    DebugOptions::Current().PropertyChangedEvent.Subscribe([&](const std::string& name) { changed.push_back(name); });
    PlayerData& player = PlayerData::Instance();
    player.SetCurrencyAmount(352);
    player.SetPlayerLevel(3);
    player.SetLeaderboardLeagueIndex(1);
    player.SetLeaderboardPosition(12);
    // The setters do not notify the console themselves. The values are picked up when a frame
    // runs, so the fields are read after one.
    Frames(1);
    EXPECT_EQ(DebugOptionRegistry::Integer("CurrencyAmount"), 352);
    EXPECT_EQ(DebugOptionRegistry::Integer("Level"), 3);
    EXPECT_EQ(DebugOptionRegistry::Integer("League"), 1);
    EXPECT_EQ(DebugOptionRegistry::Integer("PositionInTheLeague"), 12);
    // Further frames with unchanged values must add no notifications, or the list compared below
    // would grow past four names.
    Frames(3);
    EXPECT_EQ(changed, (std::vector<std::string>{"CurrencyAmount", "Level", "League", "PositionInTheLeague"}))
        << "each once, and nothing while they stay";
}

TEST_F(DebugOptionsTest, EditsBeforeThePlayerDataLoadsChangeNothing) {
    DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Integer("CurrencyAmount"), 0);
    // Returns true because the option exists and can be edited, although there is no loaded player
    // data to take the value. The field stays at 0 and no key is written, so a later load does not
    // find a stray 50.
    EXPECT_TRUE(DebugOptionRegistry::SetInteger("CurrencyAmount", 50));
    EXPECT_EQ(DebugOptionRegistry::Integer("CurrencyAmount"), 0);
    EXPECT_FALSE(store->HasKey("CurrencyAmount"));
}

// Each case sets the fields to 9 and 3, runs one action and checks what was sent and what was
// lost. Clear must send 0 and 0 whatever the fields hold, while Update sends 9 and 3. The
// preferences are wiped, and the application quits, when the tracker replies with status 200 and
// its OK body. A 500 reply or an unreachable host leaves everything in place, so a player's data
// is not lost for a change the tracker did not take.
TEST_F(DebugOptionsTest, AbTestActionsWipeAndQuitOnlyWhenTheTrackerTookThem) {
    struct Case {
        const char* action;
        Answer answer;
        int id, group;
        bool wiped;
    };
    Answer unreachable;
    unreachable.error = "Could not resolve host";
    const std::vector<Case> cases = {
        {"Clear AbTest", unreachable, 0, 0, false},
        {"Clear AbTest", Answer::Reply(500, "down"), 0, 0, false},
        {"Clear AbTest", Answer::Reply(200, kOk), 0, 0, true},
        {"Update AbTest", unreachable, 9, 3, false},
        {"Update AbTest", Answer::Reply(200, kOk), 9, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " status " + std::to_string(c.answer.status));
        // Requests from the previous case would otherwise count towards the single one expected
        // below.
        received.clear();
        Relaunch();
        // The fields accept an edit only while the client is running, so registration comes before
        // they are set.
        Register();
        DebugOptions::OnStartup();
        DebugOptionRegistry::SetInteger("ABTestId", 9);
        DebugOptionRegistry::SetInteger("ABTestGroup", 3);
        // An unrelated key, whose fate shows whether the whole store was cleared.
        store->SetString("Marker", "kept");
        rules["updatePlayerAbTestAttributes"] = [&](const gm_testing::Fields&) { return c.answer; };

        ASSERT_TRUE(DebugOptionRegistry::Invoke(c.action));
        // Long enough for the answer to be handled. The count of one below also shows that a
        // failed request is not sent again within this time.
        Seconds(15);
        ASSERT_EQ(To("updatePlayerAbTestAttributes").size(), 1u);
        EXPECT_EQ(gm_testing::Field(To("updatePlayerAbTestAttributes")[0], "abTestId"), std::to_string(c.id));
        EXPECT_EQ(gm_testing::Field(To("updatePlayerAbTestAttributes")[0], "abTestGroup"), std::to_string(c.group));
        EXPECT_EQ(store->HasKey("Marker"), !c.wiped);
        EXPECT_EQ(app->QuitRequested(), c.wiped);
    }
}

TEST_F(DebugOptionsTest, ClearPreferencesDeletesEverythingAndQuits) {
    DebugOptions::OnStartup();
    store->SetInt("PlayerLevel", 4);
    // Invoke runs the action at once. The confirmation belongs to Press, which the next test
    // covers.
    ASSERT_TRUE(DebugOptionRegistry::Invoke("ClearPreferences"));
    EXPECT_FALSE(store->HasKey("PlayerLevel"));
    EXPECT_TRUE(app->QuitRequested());
}

TEST_F(DebugOptionsTest, DestructiveActionsWaitForAConfirmation) {
    Register();
    DebugOptions::OnStartup();
    store->SetString("Marker", "kept");

    ASSERT_TRUE(DebugOptionRegistry::Press("ClearPreferences"));
    EXPECT_EQ(DebugOptionRegistry::Pending(), "ClearPreferences");
    ASSERT_TRUE(DebugOptionRegistry::Press("Clear AbTest"));  // the newer press replaces it
    // The pending action is reported by its name, without the space that its label "Clear AbTest"
    // has. Press accepts the label.
    EXPECT_EQ(DebugOptionRegistry::Pending(), "ClearAbTest");
    // Time alone must not carry out a pending action, so some passes before the requests are
    // checked.
    Seconds(1);
    EXPECT_TRUE(To("updatePlayerAbTestAttributes").empty());
    DebugOptionRegistry::Cancel();
    // A late confirmation after a cancel must do nothing. Had either press survived, the marker
    // would be gone or a request would have been sent.
    DebugOptionRegistry::Confirm();  // nothing pending any more
    Seconds(1);
    EXPECT_TRUE(To("updatePlayerAbTestAttributes").empty());
    EXPECT_TRUE(store->HasKey("Marker"));
    EXPECT_FALSE(app->QuitRequested());

    ASSERT_TRUE(DebugOptionRegistry::Press("Clear AbTest"));
    DebugOptionRegistry::Confirm();
    Seconds(1);
    EXPECT_EQ(To("updatePlayerAbTestAttributes").size(), 1u);
    EXPECT_FALSE(store->HasKey("Marker"));
    EXPECT_TRUE(app->QuitRequested());
    // Level is an editable value with nothing to run, so Press refuses it and returns false.
    EXPECT_FALSE(DebugOptionRegistry::Press("Level")) << "not an action";
}

// Game state with fixed numbers. The setters drop their values, the league index is 2 so that a
// read through this object can be told from a default of 0, and reported events are kept in order
// for the test to inspect.
class FakeGame final : public Hushvale::DebugGameState {
public:
    // Empty stands for no game-over panel on show. The test fills it before handing the object
    // over.
    std::optional<std::vector<Hushvale::DebugLeagueEntry>> leagues;
    std::vector<std::pair<std::string, engine::Json>> reported;

    std::int32_t CurrencyAmount() const override { return 0; }
    void SetCurrencyAmount(std::int32_t) override {}
    std::int32_t PlayerLevel() const override { return 0; }
    void SetPlayerLevel(std::int32_t) override {}
    std::int32_t LeaderboardLeagueIndex() const override { return 2; }
    void SetLeaderboardLeagueIndex(std::int32_t) override {}
    std::int32_t LeaderboardPosition() const override { return 0; }
    void SetLeaderboardPosition(std::int32_t) override {}
    std::optional<std::vector<Hushvale::DebugLeagueEntry>> GameOverLeagues() const override { return leagues; }
    void Report(const std::string& name, const engine::Json& parameters) override {
        reported.emplace_back(name, parameters);
    }
};

TEST_F(DebugOptionsTest, LeagueTextListsTheGameOverPanelsLeagues) {
    DebugOptions::OnStartup();
    EXPECT_EQ(DebugOptionRegistry::Text("LeagueData"), "") << "no game-over panel";
    auto game = std::make_shared<FakeGame>();
    game->leagues = std::vector<Hushvale::DebugLeagueEntry>{{"Bronze", 20, 0, 150.5}, {"Silver", 30, 150.5, 400}};
    // The test keeps its own shared pointer, so it can still read the reported events after the
    // console has taken the state.
    DebugOptions::SetGameState(game);
    // Each league gives a block that starts with a blank line, and numbers appear in their
    // shortest form: 150.5 keeps its fraction while 400 has none.
    EXPECT_EQ(DebugOptionRegistry::Text("LeagueData"),
              "\nLeague Name: Bronze\nTotal Competitors: 20\nMin Progress: 0\nMax Progress: 150.5\n"
              "\nLeague Name: Silver\nTotal Competitors: 30\nMin Progress: 150.5\nMax Progress: 400\n");
    EXPECT_EQ(DebugOptionRegistry::Integer("League"), 2);

    DebugOptionRegistry::Invoke("SendStringAndIntParameter");
    DebugOptionRegistry::Invoke("SendOnlyStringParameter");
    ASSERT_EQ(game->reported.size(), 2u);
    EXPECT_EQ(game->reported[0].first, "Test Event 1");
    // Compared as serialised text, which also pins the types: 33 must arrive as a number and not
    // as a string.
    EXPECT_EQ(game->reported[0].second.dump(), R"({"TestKey1":"TestValue1","TestKey2":33})");
    EXPECT_EQ(game->reported[1].first, "Test Event 2");
    EXPECT_EQ(game->reported[1].second.dump(), R"({"TestKey1":"TestValue1","TestKey2":"TestValue2"})");
}

}  // namespace
