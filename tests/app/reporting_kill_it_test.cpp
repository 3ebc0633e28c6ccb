// The game executable killed with SIGKILL while the tracker holds its session report, then started again:
// the unacknowledged entries go out again with the keys they were made with, and the tracker keeps each once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/sqlite_rows.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::Query;
using test_support::ReadAll;

// key -> seconds of the entries in the game's stored outbox.
std::map<std::string, int> Outbox(const fs::path& gameDir) {
    // An empty map stands for no stored row, a value that doesn't parse and an empty list alike.
    // The test's waiting loop relies on this and simply asks again.
    std::map<std::string, int> entries;
    auto rows = Query(gameDir / "prefs.sqlite", "SELECT value FROM prefs WHERE key = 'gmSentImpressionData'");
    if (rows.empty()) return entries;
    auto json = nlohmann::json::parse(rows[0][0], nullptr, false);
    if (!json.is_object() || !json.contains("impressionDataList")) return entries;
    for (const auto& entry : json["impressionDataList"]) entries[entry.value("k", "")] = entry.value("d", 0);
    return entries;
}

// Runs tracker and game in turn on one root folder, so that a second start of either finds what
// the first one left. Tracker must come before Game, since it fills in the port that the game's
// address is built from. Both are given the same key.
class ReportingKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("hv-kill-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tracker");
        fs::create_directories(root / "game");
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<Child> Tracker(std::vector<std::string> faults) {
        // A new port file for each start: with a shared one, the second tracker's wait could read
        // the port of the first.
        const fs::path portFile = root / ("port-" + std::to_string(++runs));
        std::vector<std::string> args{
            HUSHVALE_TRACKER_BINARY, "--data-dir",     (root / "tracker").string(), "--port", "0",
            "--port-file",           portFile.string()};
        // The extra options make the tracker misbehave on purpose; an empty list gives a normal
        // one.
        args.insert(args.end(), faults.begin(), faults.end());
        auto child = std::make_unique<Child>(args, std::vector<std::string>{"HUSHVALE_TRACKER_SECRET_KEY=kill-test"},
                                             root / ("tracker-" + std::to_string(runs) + ".txt"));
        // Waits only while the port is empty. Before starting another tracker the caller has to
        // clear it, or the old port would be kept and this would return at once.
        for (int i = 0; i < 1000 && port.empty(); ++i) {
            const std::string text = ReadAll(portFile);
            if (!text.empty() && text.back() == '\n') port = text.substr(0, text.size() - 1);
            if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return child;
    }
    // Unpaced, game time runs far ahead of the network; paced, the network has the run's wall time.
    std::unique_ptr<Child> Game(const std::string& seconds, bool unpaced) {
        std::vector<std::string> args{HUSHVALE_BINARY,
                                      "--headless",
                                      "--debug-log",
                                      "--seconds",
                                      seconds,
                                      "--tracker",
                                      "https://127.0.0.1:" + port + "/tracker",
                                      "--ca-file",
                                      (root / "tracker" / "tls" / "ca.pem").string(),
                                      "--data-dir",
                                      (root / "game").string()};
        if (unpaced) args.emplace_back("--unpaced");
        return std::make_unique<Child>(args, std::vector<std::string>{"HUSHVALE_GM_SECRET_KEY=kill-test"},
                                       root / ("game-" + std::to_string(++runs) + ".txt"));
    }

    fs::path root;
    std::string port;
    // Counts starts of trackers and games together, so file names never repeat: the test's four
    // starts use port-1, game-2, port-3 and game-4.
    int runs = 0;
};

TEST_F(ReportingKillTest, EntriesHeldByTheTrackerAtTheKillAreSentAgainWithTheirKeysAndKeptOnce) {
    // This tracker withholds its answer to session reports, so their entries stay unacknowledged
    // in the game's outbox.
    auto tracker = Tracker({"--black-hole", "updateSessionData"});
    ASSERT_FALSE(port.empty());
    // Far more game time than the test needs, so that the run is ended by the kill and not by its
    // own clock.
    auto game = Game("100000", true);
    std::map<std::string, int> outbox;
    for (int i = 0; i < 6000 && outbox.empty(); ++i) {  // up to a minute on a loaded machine
        // Reads the stored outbox and not the game's memory, because only what is stored can
        // survive the kill.
        outbox = Outbox(root / "game");
        if (outbox.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    game->Kill(SIGKILL);
    ASSERT_FALSE(outbox.empty()) << ReadAll(root / "game" / "hushvale.log");
    // The game may have changed the outbox between the last look and the kill. Now that it is gone
    // the content stands still, and these are the entries the next run has to deliver.
    outbox = Outbox(root / "game");  // what the killed process left stored

    tracker->Kill(SIGTERM);
    // Cleared so that Tracker waits for the new port; the new tracker keeps the old data folder,
    // and with it the certificate and the database.
    port.clear();
    tracker = Tracker({});
    ASSERT_FALSE(port.empty());
    // Paced, so the three seconds are wall time in which the requests can be answered.
    game = Game("3", false);
    EXPECT_EQ(game->Wait(), 0);

    const fs::path db = root / "tracker" / "tracker.sqlite";
    for (const auto& [key, seconds] : outbox) {
        SCOPED_TRACE(key);
        const auto rows = Query(db, "SELECT duration FROM sessions WHERE k = '" + key + "'");
        // Exactly one row: none would be a lost entry, two the same entry stored again. It also
        // guards the access to the first row below.
        ASSERT_EQ(rows.size(), 1u);
        // The duration must be the one stored before the kill, so the entry was sent again as it
        // was and not measured anew.
        EXPECT_EQ(rows[0][0], std::to_string(seconds));
        EXPECT_EQ(Query(db, "SELECT k FROM confirmed_keys WHERE k = '" + key + "'").size(), 1u);
    }
    // Once all is acknowledged nothing may stay behind, neither the old entries nor those the
    // second run made itself.
    EXPECT_TRUE(Outbox(root / "game").empty());
}

}  // namespace
