// The game executable in a window on a display (Xvfb in CI), run as a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/image.hpp"

namespace {

// Runs the game executable with and without a display and checks its output and the pictures it
// writes. The helper puts the environment in front of the command, which lets a test point the
// game at a display that isn't there or take the display variables away. The window tests pass no
// such prefix and so need a working display in the environment they inherit. Their pictures are
// read back from disk, so a file that can't be decoded fails just like one that is missing.
struct GameRun {
    int exitCode = -1;
    std::string output;
};

GameRun RunGame(const std::string& env, const std::string& args) {
    const std::string cmd = env + " " + std::string(HUSHVALE_BINARY) + " " + args + " 2>&1";
    // Keeps -1 if the shell can't be started or the game ends by a signal, so neither can pass for
    // a successful run.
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
    // The first case asks for headless outright and the second removes both display variables, so
    // the game has to notice by itself and say so.
    for (const Case c : {Case{"DISPLAY=:9999", "--headless", "headless"},
                         Case{"env -u DISPLAY -u WAYLAND_DISPLAY", "", "No display; running headless."},
                         // No window on that display: headless, or one of SDL's display-less drivers.
                         Case{"DISPLAY=:9999 WAYLAND_DISPLAY=", "", "frames"}}) {
        const GameRun r = RunGame(c.env, std::string(c.args) + " --seconds 0.2 --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << c.env << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.env << ": " << r.output;
        // Checked besides each case's own text: whichever way was taken, the game must really have
        // run frames.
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
    // A run that fell back announces itself with this word, so its absence shows that a window was
    // used.
    EXPECT_EQ(output.find("headless"), std::string::npos) << output;
    std::string why;
    auto picture = render::ReadPng(shot.string(), &why);
    // Stops the test here, because the size checks below need a decoded picture; the reader's
    // reason is printed with the game's output.
    ASSERT_TRUE(picture) << why << "\n" << output;
    EXPECT_EQ(picture->Width(), 1280);
    EXPECT_EQ(picture->Height(), 720);
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite"));
    std::filesystem::remove_all(dir);
}

// The bot plays a level in the window, its finger coming through SDL's event queue, and every screen
// it passes is pictured once settled.
TEST(GameWindowTest, TheBotPlaysALevelThroughTheWindowAndPicturesEachScreen) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-window-bot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto shots = dir / "shots";
    // No running time is given: the run is bounded by its one level, and its end is checked by the
    // count of levels won.
    const GameRun r = RunGame("", "--autoplay --offline --levels 1 --seed 3 --data-dir " + (dir / "game").string() +
                                      " --screenshots " + shots.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("levels won 1 of 1"), std::string::npos) << r.output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) names.push_back(entry.path().filename());
    // Directory entries come in no fixed order; sorted, the search below settles on the same file
    // whenever several names match.
    std::sort(names.begin(), names.end());
    // A name only has to contain the screen's word, so the files may carry numbers or other text
    // around it.
    for (const char* screen : {"loading", "level_playable", "step_started_select", "performing", "coins_and_league"}) {
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& n) { return n.find(screen) != std::string::npos; });
        // Must stop the test when a screen is missing, since the iterator is dereferenced right
        // after.
        ASSERT_NE(found, names.end()) << screen;
        std::string why;
        auto picture = render::ReadPng((shots / *found).string(), &why);
        ASSERT_TRUE(picture) << why;
        EXPECT_EQ(picture->Width(), 1280);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

// No sound card (ALSA finds none; OpenAL Soft here is given a back end that does not exist): the window
// plays on silently after one line of its own, and the real-time path runs on OpenAL Soft's null device.
TEST(GameWindowTest, PlaysOnWithoutAnAudioDeviceAfterOneLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-nosound-" + std::to_string(::getpid()));
    struct Case {
        const char* env;
        int lines;
    };
    for (const Case c : {Case{"ALSOFT_DRIVERS=none", 1}, Case{"ALSOFT_DRIVERS=null", 0}}) {
        std::filesystem::remove_all(dir);
        const GameRun r = RunGame(c.env, "--seconds 1 --seed 3 --data-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << c.env << ": " << r.output;
        int lines = 0;
        for (std::size_t at = r.output.find("no audio device"); at != std::string::npos;
             at = r.output.find("no audio device", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.env << ": " << r.output;
        EXPECT_EQ(r.output.find("ALSA"), std::string::npos) << c.env << ": " << r.output;
        EXPECT_EQ(r.output.find("(EE)"), std::string::npos) << c.env << ": " << r.output;
        EXPECT_NE(r.output.find("frames"), std::string::npos) << c.env << ": " << r.output;
    }
    std::filesystem::remove_all(dir);
}
