#pragma once
// A fresh application per test with the component logger on and every log line captured; Restart() ends
// it and starts another in the same process, as a relaunch would.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "engine/log.hpp"
#include "runtime/vor_log.hpp"
#include "support/app_fixture.hpp"

namespace testing_support {

class RuntimeTest : public AppTest {
public:
    bool Logged(engine::LogChannel channel, std::string_view line) const { return log->Contains(channel, line); }
    std::size_t LinesOn(engine::LogChannel channel) const { return log->CountOn(channel); }

protected:
    void Started() override { VantorUtilities::VorLog::SetDebugModeOn(true); }
};

}  // namespace testing_support
