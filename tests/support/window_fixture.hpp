#pragma once
// An application with a hidden window of a fixed size on the display (Xvfb in CI). A window that
// cannot open fails the test: window tests never pass by skipping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "render/image.hpp"
#include "render/window.hpp"
#include "support/app_fixture.hpp"

namespace testing_support {

template <int Width, int Height>
class SizedWindowTest : public AppTest {
public:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    void SetUp() override {
        AppTest::SetUp();
        render::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vsync = false;
        options.title = "Hushvale test";
        // A folder of its own: F12 pictures never mix with other runs' files in the shared temp folder.
        screenshotFolder = std::filesystem::path(::testing::TempDir()) /
                           ("window-test-" + std::to_string(::getpid()) + "-" + std::to_string(++folderCount));
        std::filesystem::create_directories(screenshotFolder);
        options.screenshotFolder = screenshotFolder.string();
        std::string why;
        window = render::Window::Open(*app, options, &why);
        ASSERT_NE(window, nullptr) << "no window: " << why;
        ASSERT_EQ(window->DrawableWidth(), kWidth);
        ASSERT_EQ(window->DrawableHeight(), kHeight);
    }
    void TearDown() override {
        window.reset();
        std::error_code ignored;
        std::filesystem::remove_all(screenshotFolder, ignored);
        AppTest::TearDown();
    }

    // What the window shows now, also written as a PNG: into $HUSHVALE_SCREENSHOT_DIR when set (the
    // pictures in docs/), else into the test's temporary folder.
    engine::Texture2D Shot(const std::string& name) {
        engine::Texture2D shot = window->Capture();
        const char* dir = std::getenv("HUSHVALE_SCREENSHOT_DIR");
        const std::filesystem::path path =
            std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : ::testing::TempDir()) / name;
        EXPECT_TRUE(render::WritePng(path.string(), shot)) << path;
        return shot;
    }

    std::unique_ptr<render::Window> window;
    std::filesystem::path screenshotFolder;

private:
    static inline int folderCount = 0;
};

using WindowTest = SizedWindowTest<640, 360>;

}  // namespace testing_support
