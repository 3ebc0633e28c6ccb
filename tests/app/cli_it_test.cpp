// The game executable's command line, run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
    int exitCode;
    std::string output;  // stdout and stderr together
};

Run RunGame(const std::string& args) {
    std::string cmd = std::string(HUSHVALE_BINARY) + " " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(GameCommandLineTest, RunsHeadlessForTheGivenTimeAndRefusesBadArguments) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto ok = RunGame("--headless --seconds 0.5 --fps 30 --seed 7 --data-dir " + dir.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_NE(ok.output.find("Ran 15 frames"), std::string::npos) << ok.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(dir / "hushvale.log"));

    struct Bad {
        const char* args;
        const char* mentions;
    };
    const char* kSeconds = "--seconds must be a positive number of seconds";
    const char* kSeed = "--seed must be a whole number from 0 to 18446744073709551615";
    for (auto bad : {Bad{"--bogus", "--bogus"}, Bad{"--fps 0", "--fps"}, Bad{"--seconds -1", kSeconds},
                     Bad{"--seconds 0", kSeconds}, Bad{"--seconds nan", kSeconds}, Bad{"--seconds inf", kSeconds},
                     Bad{"--seconds -inf", kSeconds}, Bad{"--seconds ten", kSeconds}, Bad{"--seconds 1s", kSeconds},
                     Bad{"--seed banana", kSeed}, Bad{"--seed -1", kSeed}, Bad{"--seed 18446744073709551616", kSeed},
                     Bad{"--seed 1e3", kSeed}}) {
        auto r = RunGame(std::string(bad.args) + " --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 2) << bad.args;
        EXPECT_NE(r.output.find(bad.mentions), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
    }
    auto help = RunGame("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("headless default: 20"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("Exit codes: 0"), std::string::npos) << help.output;
    std::filesystem::remove_all(dir);
}

TEST(GameCommandLineTest, TwoGamesStartedAtOnceOnANewDataFolderBothKeepTheirStore) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-two-" + std::to_string(::getpid()));
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove_all(dir);
        const std::string cmd =
            std::string(HUSHVALE_BINARY) + " --headless --seconds 0.2 --data-dir " + dir.string() + " 2>&1";
        FILE* first = ::popen(cmd.c_str(), "r");
        FILE* second = ::popen(cmd.c_str(), "r");
        ASSERT_TRUE(first != nullptr && second != nullptr);
        for (FILE* p : {first, second}) {
            std::string output;
            std::array<char, 4096> buf{};
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
            const int status = ::pclose(p);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
            EXPECT_EQ(output.find("Preferences:"), std::string::npos) << output;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(GameCommandLineTest, SeedTakesTheWholeUnsignedRange) {
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-seed-" + std::to_string(::getpid()));
    for (const char* seed : {"0", "18446744073709551615"}) {
        auto r = RunGame(std::string("--headless --seconds 0.1 --seed ") + seed + " --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << seed << ": " << r.output;
    }
    std::filesystem::remove_all(dir);
}

TEST(GameCommandLineTest, LongRunStopsOnTheFrameItShould) {
    // Summing 1/999 s a million times lands a hair short of 1000 s and used to run one frame more.
    auto dir = std::filesystem::temp_directory_path() / ("hv-cli-long-" + std::to_string(::getpid()));
    auto r = RunGame("--headless --unpaced --seconds 1000 --fps 999 --data-dir " + dir.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Ran 999000 frames"), std::string::npos) << r.output;
    std::filesystem::remove_all(dir);
}

TEST(GameCommandLineTest, TheTerminalShowsTheGamesRecordOnlyWhenAskedWhileTheLogFileKeepsIt) {
    struct Case {
        const char* flags;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        std::vector<std::string> logged;
    };
    const std::vector<std::string> record{"info: Begin TRANSITION", "warning: There is not an active tutorial!"};
    const Case cases[] = {
        {"", {"levels won 1 of 1"}, {"TRANSITION", "There is not an active tutorial!", "[DEBUG]", "debug: "}, record},
        {"--verbose", record, {"[DEBUG]", "debug: "}, record},
        {"--debug-log",
         {"info: Begin TRANSITION", "debug: ["},
         {"[DEBUG]"},
         {"info: Begin TRANSITION", "warning: [DEBUG] ["}},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("hv-cli-log-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::filesystem::remove_all(dir);
        const auto run = RunGame(std::string("--headless --autoplay --levels 1 --offline --unpaced --seed 3 ") +
                                 c.flags + " --data-dir " + dir.string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ostringstream file;
        file << std::ifstream(dir / "hushvale.log").rdbuf();
        for (const auto& text : c.shown) EXPECT_NE(run.output.find(text), std::string::npos) << text << run.output;
        for (const auto& text : c.hidden) EXPECT_EQ(run.output.find(text), std::string::npos) << text << run.output;
        for (const auto& text : c.logged) EXPECT_NE(file.str().find(text), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
