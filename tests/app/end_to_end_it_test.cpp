// The whole game, headless, played by its bot through the real input: against the development tracker
// (what the trace shows and what the tracker's database holds), offline twice with one seed, and killed
// in the middle of a level and started again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/sqlite_rows.hpp"
#include "support/trace_file.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::Child;
using test_support::Query;
using test_support::ReadAll;

// Handed to the tracker and to the game alike, so both hold the same key and no test has to read
// it from the tracker's folder.
constexpr const char* kSecret = "end-to-end-test";

using test_support::ReadTrace;

// Picks the events of one name and keeps their order, which the checks on front() and back() rely
// on; the result is empty when there are none.
std::vector<json> Events(const std::vector<json>& trace, const std::string& name) {
    std::vector<json> found;
    for (const auto& e : trace)
        if (e.value("event", "") == name) found.push_back(e);
    return found;
}

// Gives each test its own folder, an optional tracker and a way to start games on them. The port
// ties these together: StartTracker fills it, and Game plays offline while it is empty, so a
// tracker has to be started before the game that should use it.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs and the tests of one run out of
        // each other's files.
        root = fs::temp_directory_path() / ("hv-e2e-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "tracker");
    }
    void TearDown() override {
        // The tracker is let go first, as its files lie in the folder that is removed next.
        tracker.reset();
        // After a failure the traces, outputs and databases stay behind for inspection.
        if (!HasFailure()) fs::remove_all(root);
    }

    // Faults, when given, are the tracker's options (--delay-ms 300, --malformed ENDPOINT, ...).
    void StartTracker(std::vector<std::string> faults = {}) {
        std::vector<std::string> args{
            HUSHVALE_TRACKER_BINARY, "--data-dir", (root / "tracker").string(), "--port", "0", "--port-file",
            (root / "port").string()};
        args.insert(args.end(), faults.begin(), faults.end());
        tracker = std::make_unique<Child>(
            args, std::vector<std::string>{std::string("HUSHVALE_TRACKER_SECRET_KEY=") + kSecret},
            root / "tracker.txt");
        // The tracker writes the port the system gave it; the text counts only once it ends in a
        // newline, so a partly written number is not used. The wait is bounded at about ten
        // seconds.
        for (int i = 0; i < 1000 && port.empty(); ++i) {
            const std::string text = ReadAll(root / "port");
            if (!text.empty() && text.back() == '\n') port = text.substr(0, text.size() - 1);
            if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A failed assertion here leaves only this helper, not the test that called it, which is
        // why the callers check the port again.
        ASSERT_FALSE(port.empty()) << ReadAll(root / "tracker.txt");
    }

    // The bot plays `levels` levels; without a tracker the device is offline.
    std::unique_ptr<Child> Game(const std::string& name, int levels, std::vector<std::string> extra) {
        // The data folder is the same for every name, so a second game carries on from the first
        // one's save, while the trace and the output are kept apart by name.
        std::vector<std::string> args{HUSHVALE_BINARY,
                                      "--headless",
                                      "--autoplay",
                                      "--levels",
                                      std::to_string(levels),
                                      "--data-dir",
                                      (root / "game").string(),
                                      "--trace",
                                      (root / (name + ".jsonl")).string()};
        if (port.empty()) {
            args.emplace_back("--offline");
        } else {
            // The tracker serves TLS with a certificate from its own folder, so the game has to be
            // told which authority to accept.
            args.insert(args.end(), {"--tracker", "https://127.0.0.1:" + port + "/tracker", "--ca-file",
                                     (root / "tracker" / "tls" / "ca.pem").string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Child>(args, std::vector<std::string>{std::string("HUSHVALE_GM_SECRET_KEY=") + kSecret},
                                       root / (name + ".txt"));
    }

    fs::path Db() const { return root / "tracker" / "tracker.sqlite"; }

    // What the tracker holds of one complete five-level game: one player, every level's progress once,
    // every session entry confirmed, nothing left in the game's outboxes.
    void ExpectTheTrackerHoldsFiveLevelsOnce() {
        // The game registers one player, even if it was started more than once on the same data
        // folder.
        EXPECT_EQ(Query(Db(), "SELECT id FROM players").size(), 1u);
        const auto progress = Query(Db(), "SELECT step_name, step_count, status FROM progress ORDER BY step_name");
        // Counts rows for each step, so a step recorded twice shows as 2 and fails the comparison,
        // while step_count catches a repeat that was added to an existing row.
        std::map<std::string, int> rows;
        for (const auto& row : progress) {
            ++rows[row[0]];
            EXPECT_EQ(row[1], "1") << row[0];
            EXPECT_EQ(row[2], "1") << row[0];
        }
        // Five levels give six steps, as the start of the game is recorded as a step too.
        const std::map<std::string, int> expected{{"GameStart", 1}, {"L001", 1}, {"L002", 1},
                                                  {"L003", 1},      {"L004", 1}, {"L005", 1}};
        EXPECT_EQ(rows, expected);
        const auto sessions = Query(Db(), "SELECT k FROM sessions");
        EXPECT_FALSE(sessions.empty());
        // As many confirmed keys as sessions means that no session entry is still waiting for its
        // confirmation.
        EXPECT_EQ(Query(Db(), "SELECT k FROM confirmed_keys").size(), sessions.size());
        const fs::path prefs = root / "game" / "prefs.sqlite";
        // The key is gone altogether once no progress is owed.
        EXPECT_TRUE(Query(prefs, "SELECT value FROM prefs WHERE key = 'gmPlayerProgress'").empty());
        // This outbox may be missing, in which case the loop does not run; if it is there, its
        // list has to be empty.
        for (const auto& row : Query(prefs, "SELECT value FROM prefs WHERE key = 'gmSentImpressionData'")) {
            const auto outbox = json::parse(row[0], nullptr, false);
            EXPECT_TRUE(outbox.is_object() && outbox.value("impressionDataList", json::array()).empty()) << row[0];
        }
    }

    fs::path root;
    std::string port;
    std::unique_ptr<Child> tracker;
};

// Follows one complete run through three sources: the game's trace, its analytics file and the
// tracker's database.
TEST_F(EndToEndTest, FiveLevelsAgainstTheTrackerAreWonPaidForAndRecordedOnce) {
    StartTracker();
    ASSERT_FALSE(port.empty());
    auto game = Game("run", 5, {"--unpaced", "--seed", "5"});
    ASSERT_EQ(game->Wait(), 0) << ReadAll(root / "run.txt");
    const auto trace = ReadTrace(root / "run.jsonl");

    EXPECT_EQ(Events(trace, "level_succeeded").size(), 5u);
    // Registered before the first level: the settings came with the answer.
    ASSERT_EQ(Events(trace, "client_ready").size(), 1u);
    EXPECT_EQ(Events(trace, "client_ready")[0]["settings"], "received");
    // Compares frame numbers rather than times, since an unpaced run has no steady relation to the
    // clock.
    EXPECT_LT(Events(trace, "client_ready")[0]["frame"], Events(trace, "level_loaded").at(0)["frame"]);
    // Every level was performed: an item picked, a trigger chosen, the bar filled.
    EXPECT_GE(Events(trace, "item_picked").size(), 5u);
    EXPECT_GE(Events(trace, "trigger_chosen").size(), 5u);
    int fullBars = 0;
    // A comparison adds 0 or 1, so this counts the events in which the bar was exactly full: one
    // for each level.
    for (const auto& e : Events(trace, "progress")) fullBars += e["progress"] == 1.0;
    EXPECT_EQ(fullBars, 5);
    std::set<std::string> names;
    for (const auto& e : Events(trace, "level_loaded")) names.insert(e.value("name", ""));
    // A set drops repeats, so five names mean five different levels were loaded.
    EXPECT_EQ(names.size(), 5u);
    const auto levels = Events(trace, "player_level");
    ASSERT_FALSE(levels.empty());
    // A fresh save starts at level 1, and five wins lead to 6.
    EXPECT_EQ(levels.back()["level"], 6);
    // Every level grants 100 to 199 coins; the balance is what was granted less what was spent.
    int granted = 0;
    const auto grants = Events(trace, "coins_granted");
    ASSERT_EQ(grants.size(), 5u);
    for (const auto& e : grants) {
        EXPECT_GE(e["coins"], 100);
        EXPECT_LE(e["coins"], 199);
        granted += e["coins"].get<int>();
    }
    int spent = 0;
    // Purchases have to be subtracted, because the bot spends coins between the levels.
    for (const auto& e : Events(trace, "item_bought")) spent += e.value("spent", 0);
    EXPECT_GT(spent, 0) << "nothing was bought";
    const auto coins = Events(trace, "coins");
    ASSERT_FALSE(coins.empty());
    // Holds only because the run began with an empty save; an earlier balance would be missing
    // from the sum.
    EXPECT_EQ(coins.back()["coins"], granted - spent);
    int gameOverScreens = 0;
    for (const auto& e : Events(trace, "panel_opened")) gameOverScreens += e["content"] == "GameOverPanel";
    EXPECT_EQ(gameOverScreens, 5);
    const auto requests = Events(trace, "tracker_request");
    ASSERT_FALSE(requests.empty());
    for (const auto& e : requests) EXPECT_EQ(e["status"], 200) << e.dump();

    // Five levels, yet the first open and the first completed level reach each analytics tool once.
    std::map<std::string, int> firstOpen, firstLevel;
    for (const auto& call : ReadTrace(root / "game" / "analytics.jsonl")) {
        // Entries without a text event become an empty name and match neither counter.
        const std::string event = call.contains("event") && call["event"].is_string() ? call["event"] : "";
        if (event == "FirstOpen") ++firstOpen[call.value("tool", "")];
        if (event == "FirstLevelCompleted") ++firstLevel[call.value("tool", "")];
    }
    EXPECT_FALSE(firstOpen.empty());
    EXPECT_EQ(firstLevel.size(), firstOpen.size());
    for (const auto& [tool, n] : firstOpen) EXPECT_EQ(n, 1) << tool;
    for (const auto& [tool, n] : firstLevel) EXPECT_EQ(n, 1) << tool;

    // Stopped before its database is read, so no later request can change the rows being counted.
    tracker->Kill(SIGTERM);
    ExpectTheTrackerHoldsFiveLevelsOnce();
}

TEST_F(EndToEndTest, AFirstLaunchReportsItsTunedQualityOnceAndASecondMeasuresNothing) {
    StartTracker();
    ASSERT_FALSE(port.empty());
    // Counts the performance reports in one run's trace and checks on the way that each was
    // accepted.
    auto performanceRequests = [&](const std::string& run) {
        int n = 0;
        for (const auto& e : Events(ReadTrace(root / (run + ".jsonl")), "tracker_request")) {
            if (e.value("endpoint", "") != "performance") continue;
            EXPECT_EQ(e["status"], 200) << e.dump();
            ++n;
        }
        return n;
    };
    // Two levels on an empty data folder: a first launch, which measures and reports.
    auto first = Game("first", 2, {"--unpaced", "--seed", "5"});
    ASSERT_EQ(first->Wait(), 0) << ReadAll(root / "first.txt");
    EXPECT_EQ(performanceRequests("first"), 1);
    const auto reports =
        Query(Db(), "SELECT device_model, device_os, quality_setting, initial_fps, final_fps FROM performance");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0][0].empty());
    EXPECT_FALSE(reports[0][1].empty());
    const int level = std::stoi(reports[0][2]);
    EXPECT_GE(level, 1);
    // The reported quality is one of ten steps, 1 to 10.
    EXPECT_LE(level, 10);
    EXPECT_GT(std::stoi(reports[0][3]), 0);
    EXPECT_GT(std::stoi(reports[0][4]), 0);
    const auto stored = Query(root / "game" / "prefs.sqlite", "SELECT value FROM prefs WHERE key = 'qualitySetting'");
    ASSERT_EQ(stored.size(), 1u);
    // Compared as text: the value the tracker received is the one the game kept for its next
    // launch.
    EXPECT_EQ(stored[0][0], reports[0][2]);

    // Same data folder and same tracker, so the stored setting is found and no new measurement is
    // due.
    auto second = Game("second", 1, {"--unpaced", "--seed", "5"});
    ASSERT_EQ(second->Wait(), 0) << ReadAll(root / "second.txt");
    EXPECT_EQ(performanceRequests("second"), 0);
    tracker->Kill(SIGTERM);
    // Checked in the database as well: still the single row of the first launch.
    EXPECT_EQ(Query(Db(), "SELECT id FROM performance").size(), 1u);
}

// A --levels run ends once the tracker has acknowledged what the run owes it, however slowly it answers;
// when it never takes a record, the run ends on its bound and says so in its summary and its exit code.
TEST_F(EndToEndTest, ALevelsRunEndsOnceTheTrackerHasItsRecordsOrSaysWhatItDidNotTake) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        std::vector<std::string> pace;  // unpaced frames would use up the run's game time before a slow answer
        int exitCode;
    };
    const Case cases[] = {
        {"slow answers", {"--delay-ms", "300"}, {"--speed", "20"}, 0},
        {"progress never taken", {"--malformed", "updatePlayerProgress"}, {"--unpaced"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing. The port has to be cleared as well, or StartTracker would
        // skip its wait and the game would be sent to the previous tracker's port.
        tracker.reset();
        port.clear();
        fs::remove_all(root);
        fs::create_directories(root / "tracker");
        StartTracker(c.faults);
        ASSERT_FALSE(port.empty());
        // At most three seconds are spent waiting for the tracker at the end, the bound that the
        // second case runs into.
        std::vector<std::string> args{"--seed", "5", "--tracker-wait", "3"};
        args.insert(args.end(), c.pace.begin(), c.pace.end());
        auto game = Game("run", 2, args);
        const int exitCode = game->Wait();
        const std::string output = ReadAll(root / "run.txt");
        EXPECT_EQ(exitCode, c.exitCode) << output;
        const fs::path prefs = root / "game" / "prefs.sqlite";
        const auto stored = Query(prefs, "SELECT value FROM prefs WHERE key = 'gmPlayerProgress'");
        if (c.exitCode == 0) {
            EXPECT_TRUE(stored.empty()) << output;
            EXPECT_EQ(output.find("not acknowledged"), std::string::npos) << output;
            const auto progress = Query(Db(), "SELECT step_name FROM progress ORDER BY step_name");
            // Two levels and the start of the game make three steps, each in a single row.
            EXPECT_EQ(progress, (std::vector<std::vector<std::string>>{{"GameStart"}, {"L001"}, {"L002"}}));
            EXPECT_EQ(Query(Db(), "SELECT k FROM confirmed_keys").size(), Query(Db(), "SELECT k FROM sessions").size());
            EXPECT_FALSE(Query(Db(), "SELECT k FROM sessions").empty());
        } else {
            // Kept for the next run, and the summary says what is still owed.
            EXPECT_FALSE(stored.empty()) << output;
            // The three records are GameStart, L001 and L002; none was acknowledged, as every
            // answer to updatePlayerProgress was malformed.
            EXPECT_NE(output.find("not acknowledged by the tracker after 3 s: 3 progress record(s)"), std::string::npos)
                << output;
        }
    }
}

TEST_F(EndToEndTest, OfflineRunsWithTheSameSeedWriteTheSameTraceApartFromTimes) {
    std::map<std::string, std::vector<json>> traces;
    for (const std::string run : {"first", "second", "other-seed"}) {
        // The save is removed before each run; otherwise the second one would start at level 3 and
        // differ for that reason alone.
        fs::remove_all(root / "game");
        auto game = Game(run, 2, {"--unpaced", "--seed", run == "other-seed" ? "8" : "7"});
        ASSERT_EQ(game->Wait(), 0) << ReadAll(root / (run + ".txt"));
        for (auto e : ReadTrace(root / (run + ".jsonl"))) {
            // Time fields vary from run to run, so they are taken out and everything else has to
            // match.
            e.erase("t");
            e.erase("ms");
            traces[run].push_back(std::move(e));
        }
    }
    // Makes sure there was play to compare, as two empty traces would be equal too.
    ASSERT_EQ(Events(traces["first"], "level_succeeded").size(), 2u);
    EXPECT_EQ(Events(traces["first"], "tracker_request").size(), 0u);
    // The sizes have to agree before the loop indexes both traces with one counter.
    ASSERT_EQ(traces["first"].size(), traces["second"].size());
    for (std::size_t i = 0; i < traces["first"].size(); ++i) EXPECT_EQ(traces["first"][i], traces["second"][i]);
    // The seed is what they share: another one draws other coins.
    EXPECT_NE(Events(traces["first"], "coins_granted"), Events(traces["other-seed"], "coins_granted"));
}

TEST_F(EndToEndTest, ARunKilledInTheMiddleOfLevelThreeAndStartedAgainLosesAndRepeatsNothing) {
    StartTracker();
    ASSERT_FALSE(port.empty());
    {
        // Paced but ten times faster than the wall clock, so the kill lands where it should.
        auto game = Game("killed", 5, {"--speed", "10", "--seed", "5"});
        bool inLevelThree = false;
        // Reads the whole trace anew on each turn until level three is at least half done.
        for (int i = 0; i < 6000 && !inLevelThree; ++i) {  // up to a minute on a loaded machine
            int level = 0;
            for (const auto& e : ReadTrace(root / "killed.jsonl")) {
                // Remembers the level loaded last, so progress made in levels one and two does not
                // end the wait.
                if (e.value("event", "") == "level_loaded") level = e.value("player_level", 0);
                if (level == 3 && e.value("event", "") == "progress" && e.value("progress", 0.0) >= 0.5)
                    inLevelThree = true;
            }
            if (!inLevelThree) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // SIGKILL leaves no time for a last save: only what the game had already stored can
        // survive. The kill comes before the assertion, so the game is stopped even when the wait
        // failed.
        game->Kill(SIGKILL);
        ASSERT_TRUE(inLevelThree) << ReadAll(root / "killed.txt");
    }
    const auto killed = ReadTrace(root / "killed.jsonl");
    // Two ended levels show that the third was still open when the game died; with three, the
    // restart would have nothing to repeat.
    ASSERT_EQ(Events(killed, "level_ended").size(), 2u) << "the kill came after level three";

    // Three levels are left of the five. The data folder and the tracker are those of the killed
    // run.
    auto game = Game("again", 3, {"--unpaced", "--seed", "5"});
    ASSERT_EQ(game->Wait(), 0) << ReadAll(root / "again.txt");
    const auto again = ReadTrace(root / "again.jsonl");
    // The two levels won before the kill were kept: the game goes on with level three.
    const auto loaded = Events(again, "level_loaded");
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.front()["player_level"], 3);
    // Starting at 3 and winning three levels leads to 6, as in a run without a break.
    EXPECT_EQ(Events(again, "player_level").back()["level"], 6);

    tracker->Kill(SIGTERM);
    // The same check as after an uninterrupted run: the restart neither lost a record nor sent one
    // twice, and it did not register a second player.
    ExpectTheTrackerHoldsFiveLevelsOnce();
}

}  // namespace
