#pragma once
// Numbers and texts as the client writes and reads them: the invariant culture on the wire and in storage,
// and server text made safe for a one-line log.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/json.hpp"

namespace VantorGM {

inline std::string TextForm(const VantorUtilities::JsonValue& value) { return VantorUtilities::Json::TextForm(value); }

// An integer in decimal with optional surrounding blanks and sign, inside the type's range.
std::optional<int> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);  // "True"/"False", any case
inline int ParseIntOr(std::string_view text, int fallback) { return ParseInt(text).value_or(fallback); }
inline std::int64_t ParseInt64Or(std::string_view text, std::int64_t fallback) {
    return ParseInt64(text).value_or(fallback);
}

// The shortest plain decimal that reads back to the same number ("1.2", "3", "0.5", "0.00001").
std::string InvariantNumber(double value);
std::string InvariantNumber(float value);
// "MM/dd/yyyy HH:mm:ss".
std::string InvariantGeneralDateTime(std::chrono::system_clock::time_point utc);

// Line breaks shown as "\n" and other control characters as "?": a server cannot forge log lines.
std::string LoggableText(std::string_view text);

}  // namespace VantorGM
