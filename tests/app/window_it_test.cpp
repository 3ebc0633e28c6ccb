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

TEST(GameWindowTest, RunsInAWindowForTheGivenTimeAndWritesItsScreenshot) {
    const auto dir = std::filesystem::temp_directory_path() / ("hv-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto shot = dir / "shot.png";
    const std::string cmd = std::string(HUSHVALE_BINARY) + " --seconds 0.5 --seed 3 --data-dir " + dir.string() +
                            " --screenshot " + shot.string() + " 2>&1";
    std::string output;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
    const int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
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
