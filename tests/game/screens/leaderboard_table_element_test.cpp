// The league ladder: first use, the gain rules, promotion, the finished ladder, and the rows that
// scroll past the player and wrap to the top.
#include "game/screens/leaderboard_table_element.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/screens/list_extensions.hpp"
#include "game/screens/screens_layout.hpp"
#include "screens_fixture.hpp"

namespace {

namespace Scripts = Trialkit::VantorFakeLeaderboard::Scripts;
namespace UI = Trialkit::VantorFakeLeaderboard::UI;
using screens_testing::ScreensTest;

// Fixture that builds a small ladder on the canvas and sets the player's stored league and rank
// directly. The tests share one path: store a standing, build the table, call UpdateLeaderboard to
// work out the move, then PlayUpdateAnimation to store the new rank and scroll the rows over the
// following frames.
class LeaderboardTableElementTest : public ScreensTest {
public:
    // Two leagues; each gains exactly `gain` places per level.
    UI::LeaderboardTableElement* MakeTable(int gain, int secondGain = 5) {
        Scripts::LeaderboardContent content;
        // The lowest and highest gain are equal, which leaves one possible outcome and lets the
        // tests state exact ranks, such as 20 - 3 = 17. The player counts matter too, because a
        // player enters a league at its last rank, 30 or 50.
        content.leagues = {{"BRONZE", 30, gain, gain}, {"SILVER", 50, secondGain, secondGain}};
        content.names = Scripts::LeaderboardDatabase::names;
        content.flags._flags["tr"] = {{engine::Color{1, 0, 0, 1}}, false};
        auto* table = Hushvale::ScreensLayout::BuildLeaderboardTable(canvas, content);
        table->ProgressUpdateCompleted.Subscribe([this] { ++progressRaised; });
        return table;
    }
    // The league index counts from 0 but the rank counts from 1, so (0, 1) is the top of BRONZE
    // and (1, 1) the top of SILVER.
    void Store(int league, int rank) {
        data().SetLeaderboardLeagueIndex(league);
        data().SetLeaderboardPosition(rank);
    }
    // Counts the table's own event, which is separate from the callback handed to
    // PlayUpdateAnimation; a finished ladder runs the callback without raising the event.
    int progressRaised = 0;
};

// The second Initialize runs with rank 12 already stored and must leave it alone, otherwise
// opening the table again would throw the player back to rank 30.
TEST_F(LeaderboardTableElementTest, FirstUseStartsAtTheBottomOfTheFirstLeagueAndLaterUsesKeepTheStoredRank) {
    auto* table = MakeTable(3);
    table->Initialize();
    EXPECT_EQ(data().LeaderboardLeagueIndex(), 0);
    EXPECT_EQ(data().LeaderboardPosition(), 30);
    Store(0, 12);
    table->Initialize();
    EXPECT_EQ(data().LeaderboardPosition(), 12);
}

TEST_F(LeaderboardTableElementTest, AGainPastTheTopIsCutSoTheRankStopsAtOne) {
    Store(0, 5);
    auto* table = MakeTable(10);
    table->UpdateLeaderboard();
    EXPECT_EQ(table->ProgressAmount(), 4);
    // The duration follows the cut gain of 4, not the drawn 10: 3 * 1.5 / 19 + 0.5 is about 0.74.
    EXPECT_FLOAT_EQ(table->CompetitorsFrame()->ReorderingTime(), 3 * 1.5f / 19 + 0.5f);

    int completed = 0;
    table->PlayUpdateAnimation([&] { ++completed; });
    EXPECT_EQ(data().LeaderboardPosition(), 1);  // stored when the animation starts
    // Enough frames for the climb to end; the callback, the event and the row's final look are
    // checked only after that.
    Frames(150);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(progressRaised, 1);
    auto* player = table->CompetitorsFrame()->PlayerElement();
    EXPECT_EQ(player->_playerPositionText->text, "#1");
    EXPECT_EQ(table->CompetitorsFrame()->PlayerArrayPosition(), 1);
    EXPECT_EQ(player->_outerFrame->color, player->_outerFrameForFirstPosition);
}

// Starts at the top of BRONZE. The update moves the player to SILVER at its last rank, 50, and the
// gain of 5 then leads to 45.
TEST_F(LeaderboardTableElementTest, RankOneInALeagueThatIsNotTheLastPromotesAndClimbsInTheSameUpdate) {
    Store(0, 1);
    auto* table = MakeTable(3, 5);
    table->UpdateLeaderboard();
    EXPECT_EQ(data().LeaderboardLeagueIndex(), 1);  // at once
    EXPECT_EQ(data().LeaderboardPosition(), 1);     // the new rank only with the animation
    // Until the animation starts, the table's current position and the stored rank differ: the
    // table already stands at 50 while player data still holds 1.
    EXPECT_EQ(table->PlayerCurrentPosition(), 50);
    EXPECT_EQ(table->_leagueIndicatorText->text, "SILVER LEAGUE");
    EXPECT_EQ(table->_leagueIndicatorElements[0]->State(), UI::LeagueIndicatorState::Passed);
    EXPECT_EQ(table->_leagueIndicatorElements[1]->State(), UI::LeagueIndicatorState::Current);

    // A null callback is accepted, and the rank is stored by the call itself, with no frame in
    // between.
    table->PlayUpdateAnimation(nullptr);
    EXPECT_EQ(data().LeaderboardPosition(), 45);
}

TEST_F(LeaderboardTableElementTest, RankOneInTheLastLeagueCompletesAtOnceAndMovesNothing) {
    Store(1, 1);
    auto* table = MakeTable(3);
    table->UpdateLeaderboard();
    EXPECT_TRUE(table->IsLeaderboardCompleted());
    int completed = 0;
    table->PlayUpdateAnimation([&] { ++completed; });
    // Checked before any frame runs, so the callback has to come from within PlayUpdateAnimation.
    // A caller that waits for it is not left hanging when there is nothing to animate.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(data().LeaderboardLeagueIndex(), 1);
    EXPECT_EQ(data().LeaderboardPosition(), 1);
    Frames(100);
    EXPECT_EQ(progressRaised, 0);
    for (auto& row : table->CompetitorsFrame()->_competitorElements) EXPECT_FALSE(row->IsMoving());
}

// Starts at rank 20 with the player in the middle row, index 2, and climbs 3 places to 17. The
// rows shown go from ranks 18 to 22 to ranks 15 to 19.
TEST_F(LeaderboardTableElementTest, RowsScrollPastThePlayerAndWrapToTheTopFiveRanksBetter) {
    Store(0, 20);
    auto* table = MakeTable(3);
    table->UpdateLeaderboard();
    auto* frame = table->CompetitorsFrame();
    ASSERT_EQ(frame->PlayerArrayPosition(), 2);
    int wraps = 0;
    std::map<int, std::string> namesBefore;
    for (int i = 0; i < 5; ++i) {
        auto* row = frame->_competitorElements[static_cast<std::size_t>(i)].Get();
        EXPECT_EQ(row->Position(), 18 + i);  // consecutive ranks around the player's 20
        // Subscribed before the animation starts, so that no wrap goes uncounted.
        row->SentToTop.Subscribe([&wraps](UI::LeaderboardCompetitorElement*) { ++wraps; });
    }
    table->PlayUpdateAnimation(nullptr);
    Frames(150);

    // Rows 0, 1 and 4 are within 3 of the player cyclically and move one row further (222 units);
    // row 3 moves 166.5. Rows 1, 3 and 4 pass -138.75 and come back at the top.
    struct Expected {
        int row;
        float y;
        int rank;
    };
    // Rows lie 55.5 apart, and a wrap lifts a row by five of them, 277.5. Row 1 starts at 55.5,
    // falls 222 to -166.5 and comes back at 111; its rank goes from 19 to 15, which is one worse
    // for the extra row and five better for the wrap.
    for (const auto& e : {Expected{0, -111.0f, 19}, Expected{1, 111.0f, 15}, Expected{2, 0.0f, 17},
                          Expected{3, 55.5f, 16}, Expected{4, -55.5f, 18}}) {
        auto* row = frame->_competitorElements[static_cast<std::size_t>(e.row)].Get();
        SCOPED_TRACE("row " + std::to_string(e.row));
        EXPECT_NEAR(row->GetComponent<engine::RectTransform>()->anchoredPosition.y, e.y, 1e-3f);
        EXPECT_EQ(row->_playerPositionText->text, "#" + std::to_string(e.rank));
    }
    EXPECT_EQ(wraps, 3);
    EXPECT_EQ(data().LeaderboardPosition(), 17);

    // Wrapping leaves the rows out of their starting order, so Reset has to put each one back at
    // its own initial position before the next update.
    frame->Reset();
    for (auto& row : frame->_competitorElements)
        EXPECT_EQ(row->GetComponent<engine::RectTransform>()->anchoredPosition, row->InitialAnchorPosition());
}

// Six levels at 3 places each take the player from 28 to 10, with rows being reused on the way.
// The content is built here because the test needs several flags and a short name list.
TEST_F(LeaderboardTableElementTest, RowsNeverRepeatANameAndEachCompetitorKeepsItsFlagThePlayersBeingNoOnesElse) {
    Store(0, 28);
    Scripts::LeaderboardContent content;
    content.leagues = {{"BRONZE", 30, 3, 3}, {"SILVER", 50, 5, 5}};
    // Seven names for the four rows beside the player: few enough that a careless pick would soon
    // repeat one.
    content.names = {"Luke", "Marianna", "Wilson", "Annabel", "Marshall", "Dawson", "Sam"};
    // The only blue flag, which makes the player's own flag easy to tell from the others.
    content.flags._flags["row"] = {{engine::Color{0, 0, 1, 1}}, false};
    content.flags._flags["tr"] = {{engine::Color{1, 0, 0, 1}}, false};
    content.flags._flags["fr"] = {{engine::Color{0, 1, 0, 1}}, true};
    content.flags._flags["pl"] = {{engine::Color{1, 1, 1, 1}}, false};
    auto* table = Hushvale::ScreensLayout::BuildLeaderboardTable(canvas, content);
    auto* frame = table->CompetitorsFrame();
    std::map<std::string, float> flagOf;  // a competitor's first stripe's red and green, by name
    const auto look = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<std::string> names;
        for (auto& row : frame->_competitorElements) {
            const std::string name = row->_playerNameText->text;
            names.push_back(name);
            const engine::Color flag = row->_countryFlag->color;
            if (row->IsPlayer()) {
                EXPECT_EQ(name, "YOU");
                EXPECT_EQ(flag, (engine::Color{0, 0, 1, 1})) << "the player's own flag";
                continue;
            }
            EXPECT_NE(flag, (engine::Color{0, 0, 1, 1})) << name << " flies the player's flag";
            // Gives each competitor flag its own number: red 1, green 2 and white 3.
            const float key = flag.r + 2 * flag.g;
            // The first sighting of a name records its flag, and later sightings must match it,
            // even when the name turns up in another row or at another level.
            if (auto known = flagOf.find(name); known != flagOf.end()) {
                EXPECT_EQ(known->second, key) << name;
            }
            flagOf[name] = key;
        }
        // Sorting puts equal names side by side, where adjacent_find can detect them.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name twice in one table";
    };
    // Level after level, and the rows that wrap to the top on the way.
    for (int level = 0; level < 6; ++level) {
        table->UpdateLeaderboard();
        look("set");
        table->PlayUpdateAnimation(nullptr);
        Frames(150);
        look("after the climb");
        frame->Reset();
    }
    // More names than the four competitor rows can hold at once, which proves that new competitors
    // did appear during the climb.
    EXPECT_GE(flagOf.size(), 5u);
}

TEST_F(LeaderboardTableElementTest, TheLeagueDumpListsEveryLeagueInOrder) {
    auto* table = MakeTable(3, 5);
    EXPECT_EQ(table->LeagueDump(),
              "\nLeague Name: BRONZE\nTotal Competitors: 30\nMin Progress: 3\nMax Progress: 3\n"
              "\nLeague Name: SILVER\nTotal Competitors: 50\nMin Progress: 5\nMax Progress: 5\n");
}

// Looking up "TR" finds the entry stored as "tr", so case does not matter. An unknown code falls
// back silently as far as this test checks, while an empty one must also log an error. With a
// single flag stored, the random code can only be "tr".
TEST_F(LeaderboardTableElementTest, CountryFlagsFallBackToTheDefaultAndLogEmptyCodes) {
    Scripts::CountryFlagsContainer flags;
    flags._flags["tr"] = {{engine::Color{1, 0, 0, 1}}, false};
    EXPECT_EQ(flags.GetFlag("TR").stripes.front(), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(flags.GetFlag("zz").stripes, flags._defaultFlag.stripes);
    EXPECT_EQ(flags.GetFlag("").stripes, flags._defaultFlag.stripes);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error, "Country Code is NULL or EMPTY!!!"));
    EXPECT_EQ(flags.GetRandomCountryCode(), "tr");

    Scripts::LeaderboardDatabase database;
    EXPECT_EQ(database.GetName(true), "YOU");
    const auto name = database.GetName(false);
    EXPECT_NE(std::find(database.names.begin(), database.names.end(), name), database.names.end());
}

TEST_F(LeaderboardTableElementTest, ContentRejectsMalformedLeagues) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each JSON text breaks one rule, and the error is matched by a fragment. The third league
    // does have a playerCount but lacks both progress limits, and the same message covers that.
    for (const auto& c : {Case{R"({"leagues": []})", "non-empty"},
                          Case{R"({"leagues": [{"name": "A", "playerCount": 10, "minProgress": 4, "maxProgress": 2}]})",
                               "minProgress <= maxProgress"},
                          Case{R"({"leagues": [{"name": "A", "playerCount": 10}]})", "needs playerCount"},
                          Case{R"({"leagues": [{"name": "A", "playerCount": 10, "minProgress": 1, "maxProgress": 2}],
                                  "flags": {"flags": {"fr": {"stripes": ["blue"]}}}})",
                               "bad flag"}}) {
        Scripts::LeaderboardContent content;
        std::string error;
        EXPECT_FALSE(content.Load(nlohmann::ordered_json::parse(c.json), &error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    Scripts::LeaderboardContent shipped;
    std::string error;
    // The shipped content has to pass the same Load rules that the cases above break.
    ASSERT_TRUE(Scripts::LeaderboardContent::LoadFile(HUSHVALE_CONTENT_DIR "/leaderboard.json", &shipped, &error))
        << error;
    // The built-in list, with a person's name where it had a country's.
    EXPECT_EQ(shipped.names.size(), Scripts::LeaderboardDatabase::names.size());
    EXPECT_EQ(std::count(shipped.names.begin(), shipped.names.end(), "Ireland"), 0);
    // With fewer than two leagues there would be nowhere to be promoted to.
    EXPECT_GE(shipped.leagues.size(), 2u);
}

// Both integers hold 1, so a search by value would stop at index 0. Expecting 1 for b and -1 for
// the unlisted c shows that addresses are compared.
TEST_F(LeaderboardTableElementTest, IndexOfFindsTheSameObjectNotAnEqualOne) {
    int a = 1, b = 1;
    const std::vector<int*> list = {&a, &b};
    EXPECT_EQ(Scripts::ListExtensions::IndexOf(list, &b), 1);
    int c = 1;
    EXPECT_EQ(Scripts::ListExtensions::IndexOf(list, &c), -1);
}

}  // namespace
