// The game executable in a window on a display (Xvfb in CI), run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "render/image.hpp"

namespace {

struct GameRun {
    int exitCode = -1;
    std::string output;
};

GameRun RunGame(const std::string& env, const std::string& args) {
    const std::string cmd = env + " " + std::string(HUSHVALE_BINARY) + " " + args + " 2>&1";
    GameRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Headless runs never start SDL: a display that is not there does not matter to them.
TEST(GameWindowTest, WithoutAUsableDisplayTheGameRunsHeadless) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-nodisplay-" + std::to_string(::getpid()));
    struct Case {
        const char* env;
        const char* args;
        const char* says;
    };
    for (const Case c : {Case{"DISPLAY=:9999", "--headless", "headless"},
                         Case{"env -u DISPLAY -u WAYLAND_DISPLAY", "", "No display; running headless."},
                         // No window on that display: headless, or one of SDL's display-less drivers.
                         Case{"DISPLAY=:9999 WAYLAND_DISPLAY=", "", "frames"}}) {
        const GameRun r = RunGame(c.env, std::string(c.args) + " --seconds 0.2 --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << c.env << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.env << ": " << r.output;
        EXPECT_NE(r.output.find("frames"), std::string::npos) << c.env << ": " << r.output;
    }
    std::filesystem::remove_all(dir);
}

TEST(GameWindowTest, RunsInAWindowForTheGivenTimeAndWritesItsScreenshot) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto shot = dir / "shot.png";
    const GameRun r =
        RunGame("", "--seconds 0.5 --seed 3 --data-dir " + dir.string() + " --screenshot " + shot.string());
    const std::string& output = r.output;
    EXPECT_EQ(r.exitCode, 0) << output;
    EXPECT_EQ(output.find("headless"), std::string::npos) << output;
    std::string why;
    auto picture = render::ReadPng(shot.string(), &why);
    ASSERT_TRUE(picture) << why << "\n" << output;
    EXPECT_EQ(picture->Width(), 1280);
    EXPECT_EQ(picture->Height(), 720);
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite"));
    std::filesystem::remove_all(dir);
}

}  // namespace
