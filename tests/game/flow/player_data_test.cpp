// The game's player data: its registry, its properties, and the constant holders.
#include "game/flow/player_data.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flow_fixture.hpp"

namespace {

using namespace ZelStats;
using flow_testing::FlowTest;
using flow_testing::RaiseCounter;
using Hushvale::PlayerData;

using PlayerDataTest = FlowTest;

// The upper bound expected of each int stat in the table, so only the lower bounds differ.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

TEST_F(PlayerDataTest, RegistryHoldsTheNineStatsInLoadOrderWithTheirBoundsAndDefaults) {
    struct Row {
        std::string key;
        StatType kind;
        std::int32_t min = 0, max = 0, initial = 0;  // ints; bools use `initial` as 0/1
    };
    // Rows are compared with the registry by index, so their order is part of the check: moving a
    // stat in the registry fails here even if its values are right.
    const std::vector<Row> rows = {
        {"CurrencyAmount", StatType::Int, 0, kIntMax, 0},
        {"PlayerLevel", StatType::Int, 1, kIntMax, 1},
        {"FirstLevelCompleted", StatType::Bool, 0, 0, 0},
        {"Vibration", StatType::Bool, 0, 0, 1},
        {"LeaderboardLeagueTypeIndex", StatType::Int, -1, kIntMax, -1},
        {"LeaderboardPosition", StatType::Int, 1, kIntMax, 1},
        {"Inventory", StatType::ObservableList},
        {"InitialTutorialShown", StatType::Bool, 0, 0, 0},
        {"FollowerCount", StatType::Int, 3, kIntMax, 3},
    };
    const auto& stats = data().Stats;
    // An ASSERT, because the loop indexes the registry by row and must not run past its end.
    ASSERT_EQ(stats.Count(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(stats.EntryAt(i).key, row.key);
        BaseStat& s = *stats.EntryAt(i).stat;
        EXPECT_EQ(s.GetStatType().kind, row.kind);
        // The stat's real class decides which columns apply; for a bool, the bounds in the row go
        // unused.
        if (auto* ints = dynamic_cast<IntStat*>(&s)) {
            EXPECT_EQ(ints->Min, row.min);
            EXPECT_EQ(ints->Max, row.max);
            EXPECT_EQ(ints->Current, row.initial);
        } else if (auto* bools = dynamic_cast<BoolStat*>(&s)) {
            EXPECT_EQ(bools->Current, row.initial == 1);
        } else {
            // What is neither int nor bool must be a string list. The cast to a reference throws
            // on any other class, which fails the test instead of passing over the stat.
            auto& list = dynamic_cast<ListStat<std::string>&>(s);
            EXPECT_EQ(list.List().Count(), 0u);
            // An empty list is still stored as a JSON object with an empty array, not as an empty
            // string.
            EXPECT_EQ(list.Current, R"({"_list":[]})");
        }
    }
    EXPECT_EQ(data().TmpStats.Count(), 0u);
}

TEST_F(PlayerDataTest, PropertiesClampAndReportOnlyEffectiveChanges) {
    // One property set through PlayerData and its expected outcome. The getters of bool properties
    // convert to int, so one table serves both kinds.
    struct Case {
        const char* key;
        std::optional<std::int32_t> start;  // the int stat's value before the set
        std::function<void(PlayerData&)> set;
        std::function<std::int32_t(PlayerData&)> get;
        std::int32_t after;
        bool changes;
    };
    // The cases share one PlayerData and run in order. A value is clamped first and then compared
    // with the current one: followers set to 1 become 3, which they already are, so nothing is
    // reported. Currency set to -50 becomes 0, which is no change from 0 but is one from 100.
    const std::vector<Case> cases = {
        {"FollowerCount",
         {},
         [](PlayerData& d) { d.SetFollowerCount(1); },
         [](PlayerData& d) { return d.FollowerCount(); },
         3,
         false},
        {"FollowerCount",
         {},
         [](PlayerData& d) { d.SetFollowerCount(7); },
         [](PlayerData& d) { return d.FollowerCount(); },
         7,
         true},
        {"CurrencyAmount",
         {},
         [](PlayerData& d) { d.SetCurrencyAmount(-50); },
         [](PlayerData& d) { return d.CurrencyAmount(); },
         0,
         false},
        {"CurrencyAmount", 100, [](PlayerData& d) { d.SetCurrencyAmount(-50); },
         [](PlayerData& d) { return d.CurrencyAmount(); }, 0, true},
        {"PlayerLevel",
         {},
         [](PlayerData& d) { d.SetPlayerLevel(1); },
         [](PlayerData& d) { return d.PlayerLevel(); },
         1,
         false},
        {"LeaderboardLeagueTypeIndex",
         {},
         [](PlayerData& d) { d.SetLeaderboardLeagueIndex(-5); },
         [](PlayerData& d) { return d.LeaderboardLeagueIndex(); },
         -1,
         false},
        {"LeaderboardPosition",
         {},
         [](PlayerData& d) { d.SetLeaderboardPosition(0); },
         [](PlayerData& d) { return d.LeaderboardPosition(); },
         1,
         false},
        {"Vibration",
         {},
         [](PlayerData& d) { d.SetVibration(true); },
         [](PlayerData& d) { return int(d.Vibration()); },
         1,
         false},
        {"FirstLevelCompleted",
         {},
         [](PlayerData& d) { d.SetFirstLevelCompleted(true); },
         [](PlayerData& d) { return int(d.FirstLevelCompleted()); },
         1,
         true},
        {"InitialTutorialShown",
         {},
         [](PlayerData& d) { d.SetInitialTutorialShown(true); },
         [](PlayerData& d) { return int(d.InitialTutorialShown()); },
         1,
         true},
    };
    // Has to come before the loop, which sets start values and saves through the static
    // PlayerStats rather than through the instance.
    StartStats();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.start) PlayerStats::Set(c.key, *c.start);
        // Clears the dirty marks left by the start value, so IsDirty() afterwards speaks only for
        // the set under test.
        PlayerStats::SaveDirtyStats();
        // Subscribed after the start value is in place, so that earlier change is not counted. It
        // unsubscribes at the end of each pass.
        RaiseCounter changed(stat(c.key).Changed);
        c.set(data());
        EXPECT_EQ(c.get(data()), c.after);
        EXPECT_EQ(stat(c.key).IsDirty(), c.changes);
        EXPECT_EQ(changed.count, c.changes ? 1 : 0);
    }
}

TEST_F(PlayerDataTest, InventoryIsTheLiveListOfTheStat) {
    StartStats();
    ObservableList<std::string>& inventory = data().Inventory();
    EXPECT_EQ(&inventory, &data().Inventory());
    // Setting the stat from its JSON text refills the list object already handed out, so a
    // reference taken earlier stays valid and sees the new item.
    stat("Inventory").Set(R"({"_list":["a"]})");
    EXPECT_EQ(&inventory, &data().Inventory()) << "a set refills the same list";
    EXPECT_TRUE(inventory.Contains("a"));
}

}  // namespace
