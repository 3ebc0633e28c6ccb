#pragma once
// A fresh application per test: memory preferences, fake device, capture log, manual UTC clock.
#include <gtest/gtest.h>

#include <memory>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"

namespace testing_support {

// Pass a device to keep a handle on it; by default each application gets a fresh fake.
inline engine::AppConfig TestConfig(std::shared_ptr<engine::FakeDeviceServices> device = nullptr) {
    engine::AppConfig config;
    config.preferences = engine::MakeMemoryPreferenceStore();
    config.device = device ? std::move(device) : std::make_shared<engine::FakeDeviceServices>();
    config.utcClock = std::make_shared<engine::ManualUtcClock>(std::chrono::system_clock::time_point{} +
                                                               std::chrono::seconds(1'700'000'000));
    config.seed = 1234;
    return config;
}

class AppTest : public ::testing::Test {
public:
    void SetUp() override {
        log = engine::Log::Capture();
        Restart();
    }
    void TearDown() override {
        app.reset();
        engine::Log::ClearSinks();
    }
    // Ends the running application (if any) and starts a fresh one in this process, as a relaunch would.
    void Restart() {
        app.reset();
        device = std::make_shared<engine::FakeDeviceServices>();
        app = std::make_unique<engine::Application>(TestConfig(device));
        Started();
    }
    void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) app->Tick(dt);
    }
    engine::Scene& scene() { return app->GetScene(); }

    std::shared_ptr<engine::CaptureLogSink> log;
    std::shared_ptr<engine::FakeDeviceServices> device;
    std::unique_ptr<engine::Application> app;

protected:
    // Runs after every start, for layers that set up more (loggers, a scene).
    virtual void Started() {}
};

}  // namespace testing_support
