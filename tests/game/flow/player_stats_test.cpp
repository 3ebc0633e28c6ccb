// PlayerStats against the preference store: first-launch defaults, loading, saving only what changed,
// the package's messages, and the error paths.
#include "game/flow/player_stats.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "flow_fixture.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/vor_log.hpp"

namespace {

using namespace ZelStats;
using engine::LogChannel;
using flow_testing::FlowTest;
using flow_testing::RaiseCounter;
using Strings = std::vector<std::string>;

using PlayerStatsTest = FlowTest;

TEST_F(PlayerStatsTest, FirstLaunchWritesEveryDefaultWithItsKind) {
    StartStats();
    // Defaults that differ from the getters' fallbacks, so a missing key or a wrong kind shows.
    EXPECT_EQ(prefs().GetInt("CurrencyAmount", -7), 0);
    EXPECT_EQ(prefs().GetInt("PlayerLevel"), 1);
    EXPECT_EQ(prefs().GetBool("FirstLevelCompleted", true), false);
    EXPECT_EQ(prefs().GetBool("Vibration"), true);
    EXPECT_EQ(prefs().GetInt("LeaderboardLeagueTypeIndex"), -1);
    EXPECT_EQ(prefs().GetInt("LeaderboardPosition"), 1);
    EXPECT_EQ(prefs().GetString("Inventory"), R"({"_list":[]})");
    EXPECT_EQ(prefs().GetBool("InitialTutorialShown", true), false);
    EXPECT_EQ(prefs().GetInt("FollowerCount"), 3);
    // The defaults are already in the store, so no stat may start out dirty and be written again
    // by the first save.
    for (const auto& entry : data().Stats) EXPECT_FALSE(entry.stat->IsDirty()) << entry.key;
}

// Loading takes the stored number as it is, even below the minimum; the bounds are applied only
// when a value is set.
TEST_F(PlayerStatsTest, StoredValuesLoadUnclampedAndCleanAndTheNextSetClamps) {
    prefs().SetInt("PlayerLevel", 0);  // written by another build
    prefs().SetInt("CurrencyAmount", 500);
    prefs().SetBool("Vibration", false);
    prefs().SetString("Inventory", R"({"_list":["0f8fad5b-d9cb-469f-a165-70867728950e"]})");
    prefs().SetInt("FollowerCount", 10);
    int heardBeforeStart = 0;
    // Subscribes to the stat object that exists before the start. Initialize puts a new one in its
    // place, so handlers meant to hear later changes must be added after StartStats.
    stat("PlayerLevel").Changed.Subscribe([&] { ++heardBeforeStart; });

    StartStats();
    EXPECT_EQ(data().PlayerLevel(), 0);
    EXPECT_EQ(data().CurrencyAmount(), 500);
    EXPECT_FALSE(data().Vibration());
    EXPECT_EQ(data().Inventory().Items(), Strings{"0f8fad5b-d9cb-469f-a165-70867728950e"});
    EXPECT_EQ(data().FollowerCount(), 10);
    for (const auto& entry : data().Stats) EXPECT_FALSE(entry.stat->IsDirty()) << entry.key;

    // The request for 0 is clamped to 1, which differs from the loaded 0, so the stat becomes
    // dirty even though the caller passed the current value.
    data().SetPlayerLevel(0);
    EXPECT_EQ(data().PlayerLevel(), 1);
    EXPECT_TRUE(stat("PlayerLevel").IsDirty());
    EXPECT_EQ(heardBeforeStart, 0) << "the loaded stat is a new one";
    EXPECT_EQ(prefs().GetInt("PlayerLevel", -7), 0) << "a set only touches memory";
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(prefs().GetInt("PlayerLevel", -7), 1);
}

TEST_F(PlayerStatsTest, SavingWritesOnlyDirtyStatsAndCleansThem) {
    StartStats();
    data().SetCurrencyAmount(10);
    // The count is already 3, so the clamped result equals the old value and the stat stays clean.
    // That is why the 99 below survives the save.
    data().SetFollowerCount(1);  // clamped to 3: no change
    // Values changed behind the store's back show whether a clean stat is rewritten.
    prefs().SetInt("FollowerCount", 99);
    prefs().SetInt("PlayerLevel", 77);

    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(prefs().GetInt("CurrencyAmount"), 10);
    EXPECT_EQ(prefs().GetInt("FollowerCount"), 99);
    EXPECT_EQ(prefs().GetInt("PlayerLevel"), 77);
    EXPECT_FALSE(stat("CurrencyAmount").IsDirty());

    // The stat was cleaned by the save above, so a second save must leave this outside value
    // alone.
    prefs().SetInt("CurrencyAmount", 55);
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(prefs().GetInt("CurrencyAmount"), 55);
}

TEST_F(PlayerStatsTest, PeriodicSaveRunsOneFrameAfterStartThenEvery15SecondsOfRealTime) {
    // Frames still carry real time at scale zero, and the save loop has to count that instead of
    // game time.
    engine::Time::SetTimeScale(0.f);  // a paused game still saves
    StartStats();
    // A second loop would save at its own times and blur the interval measured below.
    StartStats();  // refused by the scheduler: still one save loop
    EXPECT_EQ(VantorUtilities::CoroutineController::Coroutines.size(), 1u);
    data().SetCurrencyAmount(1);
    EXPECT_EQ(prefs().GetInt("CurrencyAmount"), 0) << "nothing is saved inside the start call";
    app->Tick(0.25);
    EXPECT_EQ(prefs().GetInt("CurrencyAmount"), 1) << "the first save runs one frame after start";

    for (int coins = 2; coins <= 3; ++coins) {
        SCOPED_TRACE(coins);
        data().SetCurrencyAmount(coins);
        // 59 frames of 0.25 s are 14.75 s, just short of the period; one more makes 15 s. The
        // store must therefore hold the previous amount first and the new one a frame later. Two
        // rounds show that the wait repeats.
        Frames(59, 0.25);  // 14.75 s after the last save
        EXPECT_EQ(prefs().GetInt("CurrencyAmount"), coins - 1);
        Frames(1, 0.25);
        EXPECT_EQ(prefs().GetInt("CurrencyAmount"), coins);
    }
}

TEST_F(PlayerStatsTest, PauseAndQuitSaveButResumeDoesNot) {
    struct Case {
        const char* name;
        std::function<void()> hook;
        bool saves;
    };
    const std::vector<Case> cases = {
        {"resume", [] { PlayerStats::OnPauseStateChanged(false); }, false},
        {"pause", [] { PlayerStats::OnPauseStateChanged(true); }, true},
        {"quit", [] { PlayerStats::OnAppQuit(); }, true},
    };
    StartStats();
    int coins = 0;
    // Each case sets a new amount, so the store can match it only if this hook saved. Resume
    // leaves 0 against 1; pause then brings the store to 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data().SetCurrencyAmount(++coins);
        c.hook();
        EXPECT_EQ(prefs().GetInt("CurrencyAmount") == coins, c.saves);
        // Brings the store level with memory after a hook that did not save, so each case starts
        // with a clean stat.
        PlayerStats::SaveDirtyStats();
    }
}

TEST_F(PlayerStatsTest, AddingToTheInventoryDirtiesItAndTheNextSaveStoresTheText) {
    StartStats();
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Created after StartStats because Initialize replaces the stat objects; a counter made
    // earlier would listen to the old one.
    RaiseCounter changed(stat("Inventory").Changed);
    // The list is changed in place, with no setter call on the player data, yet the stat has to
    // notice it, become dirty and raise Changed once.
    data().Inventory().Add(id);
    EXPECT_EQ(changed.count, 1);
    EXPECT_TRUE(stat("Inventory").IsDirty());
    EXPECT_EQ(prefs().GetString("Inventory"), R"({"_list":[]})");
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(prefs().GetString("Inventory"), R"({"_list":[")" + id + R"("]})");
}

// Text that cannot be read gives an empty list and one error, but is not thrown away: the stat
// stays clean, so saving skips it. Only a real change replaces it, and from then on the old text
// is gone.
TEST_F(PlayerStatsTest, UnreadableStoredInventoryStartsEmptyAndIsKeptUntilTheListChanges) {
    struct Case {
        std::string stored;
        Strings loaded;
        bool reportsError;
        std::string afterAdd;
    };
    const std::vector<Case> cases = {
        {"not json", {}, true, R"({"_list":["x"]})"},
        {R"(["a"])", {}, true, R"({"_list":["x"]})"},  // the bare-array form is not wrapped at load
        {R"({"_list":["a"]})", {"a"}, false, R"({"_list":["a","x"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs().SetString("Inventory", c.stored);
        // Errors are counted per case, so lines from the previous one have to go first.
        log->Clear();
        StartStats();
        EXPECT_EQ(data().Inventory().Items(), c.loaded);
        EXPECT_EQ(flow_testing::LinesOn(*log, LogChannel::Error), c.reportsError ? 1u : 0u);
        // This save runs before any change. Writing the empty list here would destroy the stored
        // text.
        PlayerStats::SaveDirtyStats();
        EXPECT_EQ(prefs().GetString("Inventory"), c.stored);
        data().Inventory().Add("x");
        PlayerStats::SaveDirtyStats();
        EXPECT_EQ(prefs().GetString("Inventory"), c.afterAdd);
    }
}

TEST_F(PlayerStatsTest, DebugLinesNameEveryLoadAndSaveInTheInvariantCulture) {
    StatRegistry stats;
    stats.Emplace<IntStat>("I", 0, 100);
    stats.Emplace<FloatStat>("F", 0.f, 1.f);
    stats.Emplace<BoolStat>("B");
    stats.Emplace<StringStat>("S");
    // The bound is the full 64-bit range because the value stored below, 5,000,000,000, does not
    // fit in 32 bits.
    stats.Emplace<LongStat>("L", std::int64_t{0}, std::numeric_limits<std::int64_t>::max());
    stats.Emplace<DateStat>("D");
    stats.Emplace<ListStat<std::string>>("Li");
    stats.Emplace<IntStat>("N", 5, 10);  // not stored yet
    prefs().SetInt("I", 7);
    prefs().SetFloat("F", 0.1f);
    prefs().SetBool("B", true);
    prefs().SetString("S", "hi");
    prefs().SetLong("L", 5'000'000'000);
    prefs().SetLong("D", 638'461'071'301'234'567);  // 2024-03-15 13:45:30.1234567
    prefs().SetString("Li", R"({"_list":["a"]})");

    VantorUtilities::VorLog::SetDebugModeOn(true);
    // Debug mode alone is not enough: the logger's own level must also admit debug lines. This
    // first pass also stores the default of N, so the second pass reports N as loaded instead of
    // saved.
    PlayerStats::Initialize(stats);
    EXPECT_EQ(flow_testing::LinesOn(*log, LogChannel::Warning), 0u) << "debug lines are below the Info level";

    PlayerStats::Logger().DebugLevel = VantorUtilities::DebugLevels::Debug;
    log->Clear();
    PlayerStats::Initialize(stats);
    PlayerStats::Set("I", 8);
    PlayerStats::Get<ObservableList<std::string>>("Li").Add("b");
    PlayerStats::SaveDirtyStats();

    // The order is part of the check: loads follow the order of registration, then come the two
    // saves in that same order. The date is printed to the second, without the stored fraction.
    const Strings expected = {
        "Populating I",
        "Value 7 with Key I Loaded",
        "Populating F",
        "Value 0.1 with Key F Loaded",
        "Populating B",
        "Value True with Key B Loaded",
        "Populating S",
        "Value hi with Key S Loaded",
        "Populating L",
        "Value 5000000000 with key L Loaded",
        "Populating D",
        "Value 03/15/2024 13:45:30 with key D Loaded",
        "Populating Li",
        R"(Value {"_list":["a"]} with Key Li Loaded)",
        "Populating N",
        "Value 5 with Key N Loaded",
        "Value 8 with Key I Saved",
        " I stat saved as System.Int32",
        R"(Value {"_list":["a","b"]} with Key Li Saved)",
        " Li stat saved as ZelStats.ObservableList`1[System.String]",
    };
    Strings lines;
    const std::string prefix = "[DEBUG] [PlayerStats] : ";
    for (const auto& line : log->Lines()) {
        // Debug lines arrive on the Warning channel. Searching backwards from position 0 can match
        // only at the start, so this keeps lines that begin with the prefix.
        if (line.channel == LogChannel::Warning && line.text.rfind(prefix, 0) == 0)
            lines.push_back(line.text.substr(prefix.size()));
    }
    EXPECT_EQ(lines, expected);
}

// With no stored keys, Initialize writes each default and logs it as saved, not loaded. N starts
// at 5, its lower bound, and tick 0 of the date prints as the first day of year 1.
TEST_F(PlayerStatsTest, FirstLaunchDefaultIsLoggedAsSaved) {
    StatRegistry stats;
    stats.Emplace<IntStat>("N", 5, 10);
    stats.Emplace<DateStat>("D", 0);
    VantorUtilities::VorLog::SetDebugModeOn(true);
    PlayerStats::Logger().DebugLevel = VantorUtilities::DebugLevels::Debug;
    PlayerStats::Initialize(stats);
    EXPECT_TRUE(log->Contains(LogChannel::Warning, "[DEBUG] [PlayerStats] : Value 5 with Key N Saved"));
    EXPECT_TRUE(
        log->Contains(LogChannel::Warning, "[DEBUG] [PlayerStats] : Value 01/01/0001 00:00:00 with Key D Saved"));
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs().GetLong("D", -1), 0);
}

// A stat of a kind the store cannot hold.
struct DoubleStat : BaseStat {
    // The reported type is what the load and save code looks at, and double is not among the kinds
    // it can store.
    const StatTypeInfo& GetStatType() const override { return TypeOf<double>(); }

protected:
    StatValue GetValue(const StatTypeInfo& type) const override {
        ValidateType(type);
        return 0;
    }
    // No value is kept; after the type check the caller is told that nothing changed.
    bool SetValue(const StatTypeInfo& type, StatValue) override {
        ValidateType(type);
        return false;
    }
};

// The two registries take different paths. X has a stored key, so it fails while loading, which is
// logged and passed over; Y has none, so its default would have to be written, and that throws.
TEST_F(PlayerStatsTest, AStatTheStoreCannotHoldIsReportedAtLoadAndRefusedAtSave) {
    VantorUtilities::VorLog::SetDebugModeOn(true);
    StatRegistry stored;
    stored.Emplace<DoubleStat>("X");
    // Registered after the bad stat, so its value of 4 can arrive only if loading carries on past
    // the error.
    stored.Emplace<IntStat>("After", 0, 10);
    prefs().SetFloat("X", 1.5f);
    prefs().SetInt("After", 4);
    PlayerStats::Initialize(stored);
    EXPECT_TRUE(log->Contains(LogChannel::Error,
                              "[PlayerStats] : Wrong Type System.Double in default player data dictionary "));
    EXPECT_EQ(PlayerStats::Get<std::int32_t>("After"), 4) << "the load goes on";

    StatRegistry fresh;
    fresh.Emplace<DoubleStat>("Y");
    EXPECT_THROW(PlayerStats::Initialize(fresh), InvalidCastException);
}

TEST_F(PlayerStatsTest, BoundsByTypeAndTheErrorsOfTypedAccess) {
    StatRegistry stats;
    stats.Emplace<IntStat>("I", -2, 9);
    stats.Emplace<FloatStat>("F", 0.5f, 1.5f);
    stats.Emplace<LongStat>("L", std::int64_t{-5}, std::int64_t{5'000'000'000});
    PlayerStats::Initialize(stats);
    EXPECT_EQ(PlayerStats::GetMin<std::int32_t>("I"), -2);
    EXPECT_EQ(PlayerStats::GetMax<std::int32_t>("I"), 9);
    EXPECT_EQ(PlayerStats::GetMin<float>("F"), 0.5f);
    EXPECT_EQ(PlayerStats::GetMax<float>("F"), 1.5f);
    EXPECT_EQ(PlayerStats::GetMin<std::int64_t>("L"), -5);
    EXPECT_EQ(PlayerStats::GetMax<std::int64_t>("L"), 5'000'000'000);

    // A try block is used because the message matters as well as the type; ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        PlayerStats::GetMin<std::string>("I");
        ADD_FAILURE() << "no bound for text";
    } catch (const CustomStatException& e) {
        EXPECT_STREQ(e.what(), "Given Type: System.String is NOT numerical");
    }
    // Float is a numeric type, so it gets past the check that rejects text, and fails because the
    // stat holds an int.
    EXPECT_THROW(PlayerStats::GetMax<float>("I"), InvalidCastException);
    EXPECT_THROW(PlayerStats::GetMin<std::int32_t>("missing"), KeyNotFoundException);
    EXPECT_THROW(PlayerStats::Get<std::int32_t>("missing"), KeyNotFoundException);
    // EXPECT_THROW also accepts derived exceptions, so any kind of std::out_of_range passes here.
    EXPECT_THROW(PlayerStats::Set("missing", 1), std::out_of_range);
    EXPECT_TRUE(PlayerStats::HasStat("I"));
    EXPECT_FALSE(PlayerStats::HasStat("missing"));
}

// Before Initialize, asking whether a stat exists is answered with false and saving is a quiet
// no-op, but reading a value throws, as there is no registry to read from.
TEST_F(PlayerStatsTest, BeforeInitializeReadsFailAndSavingDoesNothing) {
    EXPECT_FALSE(PlayerStats::HasStat("CurrencyAmount"));
    EXPECT_THROW(PlayerStats::Get<std::int32_t>("CurrencyAmount"), std::logic_error);
    PlayerStats::SaveDirtyStats();
    EXPECT_FALSE(prefs().HasKey("CurrencyAmount"));
}

// Shares the typed access and the clamping of PlayerStats, so 9 is held to the upper bound 5, but
// no key ever reaches the preferences.
TEST_F(PlayerStatsTest, TempStatsGivesTypedAccessWithoutTheStore) {
    StatRegistry temp;
    temp.Emplace<IntStat>("Combo", 0, 5);
    TempStats::Initialize(temp);
    TempStats::Set("Combo", 9);
    EXPECT_EQ(TempStats::Get<std::int32_t>("Combo"), 5);
    EXPECT_EQ(TempStats::GetMax<std::int32_t>("Combo"), 5);
    EXPECT_THROW(TempStats::Get<bool>("Combo"), InvalidCastException);
    EXPECT_FALSE(prefs().HasKey("Combo"));
}

}  // namespace
