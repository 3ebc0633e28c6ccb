/*
 * Builds the start-up scene in a real window and gives the device the window's size, so layout,
 * pointer positions and screenshots share one pixel grid.
 */
#pragma once
// The game's start-up scene in a 1280×720 window on the test display.
#include <gtest/gtest.h>

#include <memory>

#include "content/startup_scene.hpp"
#include "support/window_fixture.hpp"

namespace screens_testing {

class StartupWindowTest : public testing_support::SizedWindowTest<1280, 720> {
public:
    void SetUp() override {
        SizedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        device->screenWidth = kWidth;
        device->screenHeight = kHeight;
        startup = HushvaleContent::BuildStartupScene(*app, HUSHVALE_CONTENT_SOURCE_DIR);
        ASSERT_TRUE(startup);
    }
    void TearDown() override {
        // The scene was built on the app, so it is destroyed before the base fixture tears down.
        startup.reset();
        SizedWindowTest::TearDown();
    }

    std::unique_ptr<HushvaleContent::StartupScene> startup;
};

}  // namespace screens_testing
