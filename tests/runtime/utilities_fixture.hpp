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

class UtilitiesTest : public AppTest {
public:
    void StartApp() { Restart(); }
    std::size_t LinesOn(engine::LogChannel channel) const { return log->CountOn(channel); }

protected:
    void Started() override { VantorUtilities::VorLog::SetDebugModeOn(true); }
};

}  // namespace testing_support
