/*
 * Passes log lines to a shared list of sinks, which write to stderr, to a file or into memory.
 * Log::Write holds one mutex while it hands the line to each sink in the order they were added, so
 * lines from several threads do not mix. Adding and removing sinks takes the same mutex, which is
 * not recursive: a sink must not call back into Log while it writes.
 */
#include "engine/log.hpp"

#include <algorithm>
#include <cstdio>

namespace engine {

std::string_view ChannelName(LogChannel channel) {
    switch (channel) {
        case LogChannel::Info: return "info";
        case LogChannel::Warning: return "warning";
        case LogChannel::Error: return "error";
    }
    // A value outside the enum reads as info.
    return "info";
}

void StderrLogSink::Write(LogChannel channel, std::string_view line) {
    // A string_view need not end in a null, so the length goes along as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(ChannelName(channel).size()), ChannelName(channel).data(),
                 static_cast<int>(line.size()), line.data());
}

void StderrLogSink::WriteFor(LogChannel channel, std::string_view line, LogAudience audience) {
    // Errors are printed for whatever audience; other lines not meant for the user need verbose_.
    if (audience == LogAudience::User || channel == LogChannel::Error) {
        Write(channel, line);
        return;
    }
    if (!verbose_) return;
    constexpr std::string_view kDebugMark = "[DEBUG] ";
    if (audience == LogAudience::Debug) {
        // The prefix replaces the mark: "[DEBUG] loaded" prints as "debug: loaded".
        if (line.starts_with(kDebugMark)) line.remove_prefix(kDebugMark.size());
        std::fprintf(stderr, "debug: %.*s\n", static_cast<int>(line.size()), line.data());
        return;
    }
    Write(channel, line);
}

FileLogSink::FileLogSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileLogSink::~FileLogSink() {
    if (file_ != nullptr) std::fclose(file_);
}

void FileLogSink::Write(LogChannel channel, std::string_view line) {
    // If the file could not be opened, lines are dropped silently.
    if (file_ == nullptr) return;
    std::fprintf(file_, "%.*s: %.*s\n", static_cast<int>(ChannelName(channel).size()), ChannelName(channel).data(),
                 static_cast<int>(line.size()), line.data());
    // Flushed at each line, so what was logged survives a crash of the process.
    std::fflush(file_);
}

void CaptureLogSink::Write(LogChannel channel, std::string_view line) {
    lines_.push_back({channel, std::string(line)});
}

bool CaptureLogSink::Contains(LogChannel channel, std::string_view text) const { return Count(channel, text) > 0; }

bool CaptureLogSink::ContainsText(std::string_view text) const {
    // The whole line must match; a part of it does not count.
    return std::any_of(lines_.begin(), lines_.end(), [&](const CapturedLine& l) { return l.text == text; });
}

size_t CaptureLogSink::Count(LogChannel channel, std::string_view text) const {
    return static_cast<size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const CapturedLine& l) { return l.channel == channel && l.text == text; }));
}

size_t CaptureLogSink::CountOn(LogChannel channel) const {
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const CapturedLine& l) { return l.channel == channel; }));
}

std::mutex& Log::Mutex() {
    // Built on first use, so logging from another file's static initialiser works too.
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<LogSink>>& Log::Sinks() {
    static std::vector<std::shared_ptr<LogSink>> sinks;
    return sinks;
}

void Log::Write(LogChannel channel, std::string_view line) { Write(channel, line, LogAudience::User); }

void Log::Write(LogChannel channel, std::string_view line, LogAudience audience) {
    std::lock_guard lock(Mutex());
    for (auto& sink : Sinks()) sink->WriteFor(channel, line, audience);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(Mutex());
    // Duplicates are not checked: a sink added twice gets each line twice, and RemoveSink takes
    // out both.
    Sinks().push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(Mutex());
    auto& sinks = Sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() {
    std::lock_guard lock(Mutex());
    Sinks().clear();
}

std::shared_ptr<CaptureLogSink> Log::Capture() {
    auto sink = std::make_shared<CaptureLogSink>();
    // The list shares ownership, so the sink keeps recording until it is removed, even if the
    // caller drops its pointer.
    AddSink(sink);
    return sink;
}

}  // namespace engine
