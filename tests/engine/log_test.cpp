/*
 * Compares what the terminal sink prints with what other sinks receive. The terminal filters by
 * audience and verbosity and rewrites debug lines, while a capturing sink gets channel and text
 * unchanged.
 */
#include "engine/log.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::LogAudience;
using engine::LogChannel;

TEST(TerminalLogTest, QuietShowsTheUsersLinesAndErrorsVerboseAddsTheRecordWithDebugLinesMarkedAsSuch) {
    struct Case {
        LogChannel channel;
        LogAudience audience;
        const char* line;
        const char* quiet;
        const char* verbose;
    };
    // An error shows even in quiet mode although it is meant for the record. The debug line
    // arrives on the warning channel, but verbose output prints "debug: [X] : step", with the
    // label replacing both the channel name and the [DEBUG] mark.
    const Case cases[] = {
        {LogChannel::Warning, LogAudience::User, "No key", "warning: No key\n", "warning: No key\n"},
        {LogChannel::Info, LogAudience::User, "Ran 3 frames", "info: Ran 3 frames\n", "info: Ran 3 frames\n"},
        {LogChannel::Info, LogAudience::Record, "Begin TRANSITION", "", "info: Begin TRANSITION\n"},
        {LogChannel::Warning, LogAudience::Record, "No tutorial", "", "warning: No tutorial\n"},
        {LogChannel::Error, LogAudience::Record, "[X] : failed", "error: [X] : failed\n", "error: [X] : failed\n"},
        {LogChannel::Warning, LogAudience::Debug, "[DEBUG] [X] : step", "", "debug: [X] : step\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const bool verbose : {false, true}) {
            engine::StderrLogSink terminal(verbose);
            // Capture has to begin before the write and is read right after it, so each
            // expectation sees one line alone.
            testing::internal::CaptureStderr();
            terminal.WriteFor(c.channel, c.line, c.audience);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), verbose ? c.verbose : c.quiet) << verbose;
        }
    }
}

TEST(TerminalLogTest, OtherSinksKeepEveryLineAsWritten) {
    auto capture = engine::Log::Capture();
    engine::Log::Record(LogChannel::Info, "Begin TRANSITION");
    engine::Log::Write(LogChannel::Warning, "[DEBUG] [X] : step", LogAudience::Debug);
    ASSERT_EQ(capture->Lines().size(), 2u);
    EXPECT_TRUE(capture->Contains(LogChannel::Info, "Begin TRANSITION"));
    EXPECT_TRUE(capture->Contains(LogChannel::Warning, "[DEBUG] [X] : step"));
    // Log is shared by the whole process, so a sink left behind would go on collecting lines from
    // later tests.
    engine::Log::RemoveSink(capture);
}

}  // namespace
