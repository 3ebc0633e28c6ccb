#pragma once
// An application with a hidden window of a fixed size on the display (Xvfb in CI). A window that
// cannot open fails the test: window tests never pass by skipping.
#include <gtest/gtest.h>

#include <memory>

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
        options.screenshotFolder = ::testing::TempDir();
        std::string why;
        window = render::Window::Open(*app, options, &why);
        ASSERT_NE(window, nullptr) << "no window: " << why;
        ASSERT_EQ(window->DrawableWidth(), kWidth);
        ASSERT_EQ(window->DrawableHeight(), kHeight);
    }
    void TearDown() override {
        window.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<render::Window> window;
};

using WindowTest = SizedWindowTest<640, 360>;

}  // namespace testing_support
