// The game executable's command line, run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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
    for (auto bad : {Bad{"--bogus", "--bogus"}, Bad{"--fps 0", "--fps"}, Bad{"--seconds -1", "--seconds"},
                     Bad{"--seed banana", "--seed"}}) {
        auto r = RunGame(std::string(bad.args) + " --data-dir " + dir.string());
        EXPECT_NE(r.exitCode, 0) << bad.args;
        EXPECT_NE(r.output.find(bad.mentions), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
    }
    EXPECT_EQ(RunGame("--help").exitCode, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
