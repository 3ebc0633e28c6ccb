#pragma once
// What the game told an outside SDK, one call at a time. The recording SDKs hand each call to a recorder:
// the file recorder appends it as one JSON object a line, so a person can read what the game reported;
// the memory recorder keeps it for tests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/json.hpp"

namespace VantorAnalytics {

struct SdkCall {
    std::string tool;     // "GameAnalytics", "EngineAnalytics", "AppsFlyer", "Facebook"
    std::string call;     // the SDK operation
    std::string eventId;  // the event's name or id; empty for calls that are not events
    std::optional<double> value;
    std::optional<VantorUtilities::JsonDictionary> parameters;  // event parameters or the call's arguments

    friend bool operator==(const SdkCall&, const SdkCall&) = default;
};

class SdkRecorder {
public:
    virtual ~SdkRecorder() = default;
    virtual void Record(const SdkCall& call) = 0;
};

// Appends {"tool","call","event","value","parameters","time"} lines; the time is the engine's UTC clock.
// The file is opened for each line, so a killed process loses no line it wrote.
class JsonLinesRecorder final : public SdkRecorder {
public:
    explicit JsonLinesRecorder(std::string path) : _path(std::move(path)) {}
    void Record(const SdkCall& call) override;
    const std::string& Path() const { return _path; }

    // The line written for a call at the given ISO-8601 time.
    static std::string Line(const SdkCall& call, const std::string& time);

private:
    std::string _path;
    bool _warned = false;
};

class MemoryRecorder final : public SdkRecorder {
public:
    void Record(const SdkCall& call) override { calls.push_back(call); }
    // The calls of one tool, in order.
    std::vector<SdkCall> Of(const std::string& tool) const;
    std::vector<SdkCall> calls;
};

// Writes nothing: a run without a data directory.
class NullRecorder final : public SdkRecorder {
public:
    void Record(const SdkCall&) override {}
};

}  // namespace VantorAnalytics
