#pragma once
// The game's start-up scene in a window on the test display, 1280×720 unless a size is given.
#include <gtest/gtest.h>

#include <memory>

#include "content/startup_scene.hpp"
#include "support/window_fixture.hpp"

namespace screens_testing {

template <int W, int H>
class SizedStartupWindowTest : public testing_support::SizedWindowTest<W, H> {
public:
    void SetUp() override {
        testing_support::SizedWindowTest<W, H>::SetUp();
        if (this->HasFatalFailure()) return;
        this->device->screenWidth = W;
        this->device->screenHeight = H;
        startup = HushvaleContent::BuildStartupScene(*this->app, HUSHVALE_CONTENT_SOURCE_DIR);
        ASSERT_TRUE(startup);
    }
    void TearDown() override {
        startup.reset();
        testing_support::SizedWindowTest<W, H>::TearDown();
    }

    std::unique_ptr<HushvaleContent::StartupScene> startup;
};

class StartupWindowTest : public SizedStartupWindowTest<1280, 720> {};

}  // namespace screens_testing
