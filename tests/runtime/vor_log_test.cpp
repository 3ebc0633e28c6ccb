/*
 * Pins down what VorLog writes: the exact text and channel of a line, which levels pass each
 * threshold, and how the global switch is set. Lines go to a capture sink installed in SetUp and
 * are compared there. The switch is class-level state shared by all loggers, so every test starts
 * with it on and TearDown resets it.
 */
#include "runtime/vor_log.hpp"

#include <gtest/gtest.h>

#include "engine/class_state.hpp"
#include "engine/log.hpp"

namespace {

using engine::LogChannel;
using VantorUtilities::DebugLevels;
using VantorUtilities::VorLog;

class VorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = engine::Log::Capture();
        VorLog::SetDebugModeOn(true);
    }
    void TearDown() override {
        // Puts the switch back so that no later test inherits it, then detaches the capture sink.
        engine::ClassState::ResetAll();
        engine::Log::ClearSinks();
    }
    std::shared_ptr<engine::CaptureLogSink> log;
};

TEST_F(VorLogTest, LineFormatAndChannels) {
    VorLog popup("PopupManager", DebugLevels::Debug);
    popup.Warning("Closing active view...", "Close");
    popup.Warning("Closing active view...");
    // Debug lines go out on the Warning channel, marked by a [DEBUG] prefix.
    popup.Debug("tick");
    popup.Info("opened");
    popup.Error("broken", "Open");
    VorLog unnamed("", DebugLevels::Debug);
    unnamed.Info("no name");
    unnamed.Info("no name", "P");
    // A line is the component part, the method part, then ": " and the message. The component part
    // ends in a space, which stays when no method is given: "[PopupManager] " + ": " + "opened".
    // With both parts empty only ": no name" is left.
    const std::vector<engine::CapturedLine> expected = {
        {LogChannel::Warning, "[PopupManager] [Close]: Closing active view..."},
        {LogChannel::Warning, "[PopupManager] : Closing active view..."},
        {LogChannel::Warning, "[DEBUG] [PopupManager] : tick"},
        {LogChannel::Info, "[PopupManager] : opened"},
        {LogChannel::Error, "[PopupManager] [Open]: broken"},
        {LogChannel::Info, ": no name"},
        {LogChannel::Info, "[P]: no name"},
    };
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(log->Lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log->Lines()[i].channel, expected[i].channel) << i;
        EXPECT_EQ(log->Lines()[i].text, expected[i].text) << i;
    }
    EXPECT_EQ(popup.ComponentName(), "[PopupManager] ");
    EXPECT_EQ(unnamed.ComponentName(), "");
}

TEST_F(VorLogTest, LevelsFilterAndTheSwitchSilencesEverything) {
    struct Case {
        DebugLevels level;
        int written;  // of debug, info, warning, error
    };
    // The level is a threshold: Warning lets warning and error through, so 2. None filters
    // nothing, Special filters all four, and Exception still lets errors pass.
    for (auto c : {Case{DebugLevels::None, 4}, Case{DebugLevels::Debug, 4}, Case{DebugLevels::Info, 3},
                   Case{DebugLevels::Warning, 2}, Case{DebugLevels::Exception, 1}, Case{DebugLevels::Error, 1},
                   Case{DebugLevels::Special, 0}}) {
        log->Clear();
        VorLog l("L", c.level);
        l.Debug("d");
        l.Info("i");
        l.Warning("w");
        l.Error("e");
        EXPECT_EQ(static_cast<int>(log->Lines().size()), c.written) << static_cast<int>(c.level);
    }
    log->Clear();
    VorLog::SetDebugModeOn(false);
    VorLog("L", DebugLevels::None).Error("e");
    EXPECT_TRUE(log->Lines().empty()) << "with the switch off even errors stay silent";
}

TEST_F(VorLogTest, SwitchIsOffAfterRestartAndFollowsTheEnvironment) {
    // SetUp turned the switch on, so this shows that the reset turns it off.
    engine::ClassState::ResetAll();
    EXPECT_FALSE(VorLog::IsDebugModeOn());
    ::setenv("HUSHVALE_DEBUG_LOG", "0", 1);
    VorLog::ApplyEnvironment();
    EXPECT_FALSE(VorLog::IsDebugModeOn());
    ::setenv("HUSHVALE_DEBUG_LOG", "1", 1);
    // A second call picks up the changed variable, so the first value is not kept.
    VorLog::ApplyEnvironment();
    EXPECT_TRUE(VorLog::IsDebugModeOn());
    ::unsetenv("HUSHVALE_DEBUG_LOG");
}

}  // namespace
