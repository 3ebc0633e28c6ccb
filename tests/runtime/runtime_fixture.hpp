#pragma once
// A fresh application per test with the component logger on and every log line captured; Restart() ends
// it and starts another in the same process, as a relaunch would.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "engine/app_fixture.hpp"
#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"
#include "runtime/VorLog.hpp"

namespace testing_support {

class RuntimeTest : public ::testing::Test {
public:
    void SetUp() override {
        log = engine::Log::Capture();
        Restart();
    }
    void TearDown() override {
        app.reset();
        engine::Log::ClearSinks();
    }
    void Restart() {
        app.reset();
        app = std::make_unique<engine::Application>(TestConfig());
        VantorUtilities::VorLog::SetDebugModeOn(true);
    }
    void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) app->Tick(dt);
    }
    bool Logged(engine::LogChannel channel, std::string_view line) const { return log->Contains(channel, line); }

    std::shared_ptr<engine::CaptureLogSink> log;
    std::unique_ptr<engine::Application> app;
};

}  // namespace testing_support
