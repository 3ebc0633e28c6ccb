// The game against the tracker, twice on one data directory: analytics.jsonl records what each outside
// SDK was told, and the first launch's facts are reported once.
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

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::ReadAll;

// Starts a real tracker process, runs the game twice against it, and then counts the recorded
// calls of both runs together. What belongs to an install must come to 1 and what belongs to a
// launch to 2.
TEST(AnalyticsRunTest, FirstLaunchFactsAreRecordedOnceAndTheConversionRecordReachesTheTracker) {
    const fs::path root = fs::temp_directory_path() / ("hv-analytics-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tracker");
    fs::create_directories(root / "game");
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a game process opens it.
        std::ofstream(root / "conversion.json")
            << R"({"af_status":"Non-organic","campaign":"winter","is_first_launch":true,"click_time":"x"})";
    }
    // Port 0 lets the system choose a free port, which the test then learns from the port file.
    // The key given here must match the one the game gets below.
    Child tracker({HUSHVALE_TRACKER_BINARY, "--data-dir", (root / "tracker").string(), "--port", "0", "--port-file",
                   (root / "port").string()},
                  {"HUSHVALE_TRACKER_SECRET_KEY=analytics-test"}, root / "tracker.txt");
    std::string port;
    // Waits for at most 1000 rounds of 10 ms, about ten seconds, and leaves as soon as a port is
    // known.
    for (int i = 0; i < 1000 && port.empty(); ++i) {
        const std::string text = ReadAll(root / "port");
        // The newline marks a finished write: if "80" of "8080" is read too early, it has no
        // newline and is tried again.
        if (!text.empty() && text.back() == '\n') port = text.substr(0, text.size() - 1);
        if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port.empty()) << ReadAll(root / "tracker.txt");
    for (int run = 1; run <= 2; ++run) {
        // Paced, so registration has the run's wall time.
        std::vector<std::string> args{HUSHVALE_BINARY,
                                      "--headless",
                                      "--debug-log",
                                      "--seconds",
                                      "3",
                                      "--tracker",
                                      "https://127.0.0.1:" + port + "/tracker",
                                      "--ca-file",
                                      (root / "tracker" / "tls" / "ca.pem").string(),
                                      "--data-dir",
                                      (root / "game").string()};
        // Only the first run gets conversion data. The second shares the data directory and has to
        // manage with what the first one stored there.
        if (run == 1) {
            args.emplace_back("--conversion-data");
            args.push_back((root / "conversion.json").string());
        }
        const fs::path out = root / ("game-" + std::to_string(run) + ".txt");
        Child game(args, {"HUSHVALE_GM_SECRET_KEY=analytics-test"}, out);
        // Waiting for the exit keeps the two runs from using the directory at the same time, and
        // the output file is complete when it is read.
        ASSERT_EQ(game.Wait(), 0) << ReadAll(out);
    }
    std::map<std::string, int> counts;  // "tool call event" -> lines
    std::istringstream lines(ReadAll(root / "game" / "analytics.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, a broken line gives a discarded value, which is not an
        // object, so the next check fails and shows the line.
        const auto json = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(json.is_object()) << line;
        for (const char* key : {"tool", "call", "event", "value", "parameters", "time"})
            EXPECT_TRUE(json.contains(key)) << key << " in " << line;
        // A null event leaves the key ending in a space, which is why "GameAnalytics Initialize "
        // and "Facebook ActivateApp " are looked up with one below.
        ++counts[json["tool"].get<std::string>() + " " + json["call"].get<std::string>() + " " +
                 (json["event"].is_string() ? json["event"].get<std::string>() : "")];
    }
    // A key that was never counted reads as 0 from the map, so a missing call fails here just as a
    // repeated one does.
    EXPECT_EQ(counts["EngineAnalytics CustomEvent FirstOpen"], 1);
    EXPECT_EQ(counts["GameAnalytics NewDesignEvent FirstOpen"], 1);
    EXPECT_EQ(counts["GameAnalytics Initialize "], 2) << "once per run, after registration";
    EXPECT_EQ(counts["AppsFlyer SendEvent FirstSession"], 1);
    EXPECT_EQ(counts["Facebook ActivateApp "], 2);
    // The campaign name "winter" appears only in conversion.json, so finding it in the first run's
    // output shows that the data was taken in.
    EXPECT_NE(ReadAll(root / "game-1.txt").find("RefCampaign:winter"), std::string::npos)
        << ReadAll(root / "game-1.txt");
    // Reached only if no ASSERT has ended the test, so a run stopped by one leaves its directory
    // behind for inspection.
    fs::remove_all(root);
}

}  // namespace
