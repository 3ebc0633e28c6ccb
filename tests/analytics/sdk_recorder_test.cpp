/*
 * Checks the JSON Lines form in which calls to outside SDKs are recorded. One test writes through
 * a recorder of its own onto a file that already has a line, the other goes through the default
 * SDKs of a newly built application. Both read the file back while the recorder or application is
 * still alive, so a line must reach the disk without waiting for shutdown.
 */
#include "analytics/sdk_recorder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analytics/sdks.hpp"
#include "engine/json.hpp"
#include "support/app_fixture.hpp"

namespace {

using VantorAnalytics::JsonLinesRecorder;
using VantorAnalytics::SdkCall;

using SdkRecorderTest = testing_support::AppTest;

// A line that doesn't parse fails the test but is left out of the result, so the remaining lines
// are still read and the size checks of the callers see one line fewer.
std::vector<engine::Json> ReadLines(const std::filesystem::path& path) {
    std::vector<engine::Json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto json = engine::ParseJson(line);
        EXPECT_TRUE(json) << line;
        if (json) lines.push_back(*json);
    }
    return lines;
}

TEST_F(SdkRecorderTest, AppendsOneObjectALineWithTheEngineTime) {
    const auto path =
        std::filesystem::temp_directory_path() / ("hv-analytics-" + std::to_string(::getpid()) + ".jsonl");
    // The process id keeps parallel runs apart, but ids are reused, so a file left by an aborted
    // run has to go first.
    std::filesystem::remove(path);
    {
        std::ofstream earlier(path);
        earlier
            << R"({"tool":"EngineAnalytics","call":"CustomEvent","event":"Old","value":null,"parameters":null,"time":"x"})"
            << '\n';
    }
    JsonLinesRecorder recorder(path.string());
    // The quotes in the event id show that text is escaped on writing. Between them the two calls
    // leave out the value once and the parameters once, and each is expected as null.
    SdkCall event{"GameAnalytics", "NewDesignEvent", "Level \"1\":won_True", 2.5, std::nullopt};
    SdkCall call{"AppsFlyer", "SendEvent", "FirstSession", std::nullopt,
                 VantorUtilities::JsonDictionary{{"Source", "Organic"}}};
    recorder.Record(event);
    recorder.Record(call);

    const auto lines = ReadLines(path);
    // An ASSERT, since the indexing below needs all three lines: the old one at 0 and the two new
    // ones at 1 and 2.
    ASSERT_EQ(lines.size(), 3u) << "earlier lines are kept";
    EXPECT_EQ(lines[1]["tool"], "GameAnalytics");
    EXPECT_EQ(lines[1]["call"], "NewDesignEvent");
    EXPECT_EQ(lines[1]["event"], "Level \"1\":won_True");
    EXPECT_EQ(lines[1]["value"], 2.5);
    EXPECT_TRUE(lines[1]["parameters"].is_null());
    // The test clock stands at 1 700 000 000 s.
    EXPECT_EQ(lines[1]["time"], "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(lines[2]["parameters"]["Source"], "Organic");
    EXPECT_TRUE(lines[2]["value"].is_null());
    std::filesystem::remove(path);
}

TEST_F(SdkRecorderTest, TheDefaultsWriteToTheDataDirectory) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-analytics-dir-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // make_unique below runs before the assignment drops the old pointer, so without this reset
    // two applications would exist at once.
    app.reset();
    auto config = testing_support::TestConfig(device);
    config.dataDir = dir.string();
    config.logToFile = false;
    app = std::make_unique<engine::Application>(std::move(config));
    VantorAnalytics::AnalyticsSdks::EngineAnalytics().CustomEvent("FirstOpen", std::nullopt);
    const auto lines = ReadLines(dir / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "FirstOpen");
    // The application goes before its data directory, so it is not still running on a deleted
    // path.
    app.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
