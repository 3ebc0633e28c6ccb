#pragma once
// A fresh application per test with the fake device at hand, the component logger on and every log
// line captured. Class-level state is reset by the application's shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/app_fixture.hpp"
#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"
#include "runtime/VorLog.hpp"

namespace testing_support {

inline engine::AppConfig UtilitiesConfig(std::shared_ptr<engine::FakeDeviceServices> device) {
    return TestConfig(std::move(device));
}

class UtilitiesTest : public ::testing::Test {
public:
    void SetUp() override {
        log = engine::Log::Capture();
        StartApp();
    }
    void TearDown() override {
        app.reset();
        engine::Log::ClearSinks();
    }
    // Ends the running application (if any) and starts a fresh one in this process.
    void StartApp() {
        app.reset();
        device = std::make_shared<engine::FakeDeviceServices>();
        app = std::make_unique<engine::Application>(UtilitiesConfig(device));
        VantorUtilities::VorLog::SetDebugModeOn(true);
    }
    void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) app->Tick(dt);
    }
    engine::Scene& scene() { return app->GetScene(); }
    std::size_t LinesOn(engine::LogChannel channel) const {
        std::size_t n = 0;
        for (const auto& line : log->Lines()) n += line.channel == channel ? 1 : 0;
        return n;
    }

    std::shared_ptr<engine::CaptureLogSink> log;
    std::shared_ptr<engine::FakeDeviceServices> device;
    std::unique_ptr<engine::Application> app;
};

}  // namespace testing_support
