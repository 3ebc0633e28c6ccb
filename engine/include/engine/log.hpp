#pragma once
// Platform log: three channels (information, warning, error) fanned out to sinks.
// Sinks: standard error, a log file in the data directory, and a capture sink for tests.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogChannel { Info, Warning, Error };

// Who a line is for. User lines speak to the person running the game. Record lines are the game's own
// account of what it does (fades, steps, its components' reports); Debug ones are the components' debug
// lines, which carry their "[DEBUG] " mark in the text. Every sink keeps every line unless it says so;
// the terminal shows the record only when asked to.
enum class LogAudience { User, Record, Debug };

std::string_view ChannelName(LogChannel channel);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogChannel channel, std::string_view line) = 0;
    // A line with its audience; sinks that keep everything take it as any other.
    virtual void WriteFor(LogChannel channel, std::string_view line, LogAudience /*audience*/) { Write(channel, line); }
};

// The terminal. Quiet, it shows the user's lines and every error; verbose, the record too, a debug line
// as "debug: " without its mark.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(bool verbose = true) : verbose_(verbose) {}
    void Write(LogChannel channel, std::string_view line) override;
    void WriteFor(LogChannel channel, std::string_view line, LogAudience audience) override;

private:
    bool verbose_;
};

// Appends "<channel>: <line>" lines to a file; opened once, flushed per line so a crash loses nothing.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    void Write(LogChannel channel, std::string_view line) override;

private:
    std::FILE* file_ = nullptr;
};

struct CapturedLine {
    LogChannel channel;
    std::string text;
};

// Keeps every line so tests can assert the system's exact messages.
class CaptureLogSink final : public LogSink {
public:
    void Write(LogChannel channel, std::string_view line) override;
    const std::vector<CapturedLine>& Lines() const { return lines_; }
    bool Contains(LogChannel channel, std::string_view text) const;
    bool ContainsText(std::string_view text) const;
    size_t Count(LogChannel channel, std::string_view text) const;
    size_t CountOn(LogChannel channel) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<CapturedLine> lines_;
};

// Process-wide log. Thread-safe: the certificate check and the HTTP worker may log too.
class Log {
public:
    static void Info(std::string_view line) { Write(LogChannel::Info, line); }
    static void Warning(std::string_view line) { Write(LogChannel::Warning, line); }
    static void Error(std::string_view line) { Write(LogChannel::Error, line); }
    static void Write(LogChannel channel, std::string_view line);
    static void Write(LogChannel channel, std::string_view line, LogAudience audience);
    // The game's record of what it does: the log file keeps it, the terminal shows it when verbose.
    static void Record(LogChannel channel, std::string_view line) { Write(channel, line, LogAudience::Record); }

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
    // Installs a fresh capture sink and returns it (tests).
    static std::shared_ptr<CaptureLogSink> Capture();

private:
    static std::mutex& Mutex();
    static std::vector<std::shared_ptr<LogSink>>& Sinks();
};

}  // namespace engine
