/*
 * Feeds log lines to the debug console: the constructor registers the tail as a log sink and the
 * destructor removes it. The tail's mutex covers both writing and reading.
 */
#include "render/console.hpp"

namespace render {

void LogTail::Write(engine::LogChannel channel, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(engine::ChannelName(channel)) + ": " + std::string(line));
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<std::string> LogTail::Lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can go through it without the lock.
    return {lines_.begin(), lines_.end()};
}

DebugConsole::DebugConsole() : tail_(std::make_shared<LogTail>()) { engine::Log::AddSink(tail_); }

DebugConsole::~DebugConsole() { engine::Log::RemoveSink(tail_); }

void DebugConsole::AddSection(std::string title, std::function<void()> draw) {
    sections_.emplace_back(std::move(title), std::move(draw));
}

}  // namespace render
