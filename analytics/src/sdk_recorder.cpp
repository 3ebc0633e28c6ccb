/*
 * Turns each SDK call into one line of JSON appended to a file, and picks one tool's calls out of
 * the list kept in memory. For the file, Record takes the time, Line builds the text, and the
 * stream closes when Record returns, so nothing stays open between calls.
 */
#include "analytics/sdk_recorder.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/time.hpp"

namespace VantorAnalytics {

namespace {

std::string IsoTime(std::chrono::system_clock::time_point utc) {
    // Rounding down keeps the remainder between 0 and 999, even for times before 1970: 5.042
    // seconds past the minute gives "05", then ".042Z".
    const auto seconds = std::chrono::floor<std::chrono::seconds>(utc);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(utc - seconds).count();
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, ms);
}

}  // namespace

std::string JsonLinesRecorder::Line(const SdkCall& call, const std::string& time) {
    using VantorUtilities::JsonValue;
    VantorUtilities::JsonDictionary line;
    line.emplace_back("tool", call.tool);
    line.emplace_back("call", call.call);
    // Absent fields become null, so each line carries the same six keys. A parameter dictionary
    // that is present but empty is still written as a dictionary, not as null.
    line.emplace_back("event", call.eventId.empty() ? JsonValue() : JsonValue(call.eventId));
    line.emplace_back("value", call.value ? JsonValue(*call.value) : JsonValue());
    line.emplace_back("parameters", call.parameters ? JsonValue(*call.parameters) : JsonValue());
    line.emplace_back("time", time);
    return VantorUtilities::Json::Serialize(line);
}

void JsonLinesRecorder::Record(const SdkCall& call) {
    // Without a running application there is no engine clock to ask, so the system clock stands
    // in.
    const auto now = engine::Application::HasCurrent() ? engine::Time::UtcNow() : std::chrono::system_clock::now();
    std::ofstream out(_path, std::ios::app);
    if (out) out << Line(call, IsoTime(now)) << '\n';
    if (!out && !_warned) {
        // Once: a full disk would otherwise repeat this for every event.
        _warned = true;
        engine::Log::Warning("Cannot write the analytics record " + _path);
    }
}

std::vector<SdkCall> MemoryRecorder::Of(const std::string& tool) const {
    std::vector<SdkCall> out;
    for (const auto& call : calls)
        if (call.tool == tool) out.push_back(call);
    return out;
}

}  // namespace VantorAnalytics
