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

class RuntimeTest : public AppTest {
public:
    bool Logged(engine::LogChannel channel, std::string_view line) const { return log->Contains(channel, line); }

protected:
    void Started() override { VantorUtilities::VorLog::SetDebugModeOn(true); }
};

}  // namespace testing_support
