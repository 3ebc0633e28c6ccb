/*
 * Turns text into checked values: single numbers, session keys, and the JSON payloads for sessions
 * and progress steps. The number parsers test the written form first and convert second; the
 * session parser relies on them for its keys, and both JSON parsers read their counts through one
 * integer helper. Results are all or nothing: the first bad element ends the parse with nullopt
 * and drops what was gathered before it. The JSON parsers also describe the problem in the
 * caller's error string, counting elements from 0. No state is kept between calls.
 */
#include "tracker/protocol.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tracker {
namespace {

using nlohmann::json;

// A null error pointer means the caller does not want the message.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Empty text is refused, which is how "-", "1." and ".5" fail in the callers below.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// JSON integers only: 3.0 or "3" is not a count.
std::optional<std::int64_t> IntegerMember(const json& object, const char* key) {
    // find on a JSON value that is not an object yields end(), so a stray number or string in a
    // list gives nullopt here instead of an exception.
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned. Without this test 9223372036854775808
    // would turn into a negative number in the conversion below.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    // One leading minus is allowed and a plus is not. "--5" leaves "-5", which fails the digit
    // test; "007" passes and gives 7.
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (!AllDigits(digits)) return std::nullopt;
    std::int64_t value = 0;
    // The sign is converted together with the digits, so the lowest 64-bit value, whose magnitude
    // alone would not fit, still parses. Overflow comes back in ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
    // The shape is tested by hand because from_chars alone would also take "1e5", "inf" and "nan".
    std::string_view rest = text.starts_with('-') ? text.substr(1) : text;
    auto dot = rest.find('.');
    // Without a dot, substr(0, npos) is the whole text. "1.2.3" passes here with "1" but fails on
    // the next line, where "2.3" is not all digits.
    if (!AllDigits(rest.substr(0, dot))) return std::nullopt;
    if (dot != std::string_view::npos && !AllDigits(rest.substr(dot + 1))) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "42_1700000000" gives {42, 1700000000}. The split is at the first underscore, so a second one
// lands in the time part and fails the digit test. The player id may be negative, the time may
// not.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseSessionKey(std::string_view key) {
    auto sep = key.find('_');
    if (sep == std::string_view::npos) return std::nullopt;
    auto player = ParseInteger(key.substr(0, sep));
    auto time = key.substr(sep + 1);
    if (!player || !AllDigits(time)) return std::nullopt;
    auto seconds = ParseInteger(time);
    if (!seconds) return std::nullopt;
    return std::pair{*player, *seconds};
}

std::optional<std::vector<SessionEntry>> ParseSessionData(std::string_view text, std::string* error) {
    // With exceptions turned off, malformed text gives a discarded value, which has to be tested
    // before the document is used.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(error, "\"sessionData\" is not a JSON object");
        return std::nullopt;
    }
    auto list = doc.find("impressionDataList");
    if (list == doc.end() || !list->is_array()) {
        Fail(error, "\"sessionData\" has no \"impressionDataList\" list");
        return std::nullopt;
    }
    std::vector<SessionEntry> entries;
    entries.reserve(list->size());
    for (std::size_t n = 0; n < list->size(); ++n) {
        const json& item = (*list)[n];
        const std::string where = "session entry " + std::to_string(n);
        if (!item.is_object()) {
            Fail(error, where + " is not an object");
            return std::nullopt;
        }
        auto k = item.find("k");
        auto i = item.find("i");
        auto d = IntegerMember(item, "d");
        if (k == item.end() || !k->is_string()) {
            Fail(error, where + " has no text \"k\"");
            return std::nullopt;
        }
        // The temporary string lives until the end of this statement, and the result holds only
        // numbers, so no view into it is left behind.
        auto parsed = ParseSessionKey(k->get<std::string>());
        if (!parsed) {
            Fail(error, where + ": \"k\" is not \"<playerId>_<unix seconds>\"");
            return std::nullopt;
        }
        if (!d || *d < 0) {
            Fail(error, where + ": \"d\" is not a non-negative integer");
            return std::nullopt;
        }
        if (i == item.end() || !i->is_string()) {
            Fail(error, where + " has no text \"i\"");
            return std::nullopt;
        }
        // "i" is a string that itself contains JSON, hence a second parse. It serves only as a
        // check: the entry keeps the original text.
        json impressions = json::parse(i->get<std::string>(), nullptr, false);
        if (impressions.is_discarded() || !impressions.is_object()) {
            Fail(error, where + ": \"i\" is not a JSON object text");
            return std::nullopt;
        }
        // An object without the list is accepted; a list that is present must be well formed
        // throughout.
        if (auto records = impressions.find("impressionDataList"); records != impressions.end()) {
            if (!records->is_array()) {
                Fail(error, where + ": \"i\" has an \"impressionDataList\" that is not a list");
                return std::nullopt;
            }
            for (const auto& record : *records) {
                auto count = IntegerMember(record, "c");
                auto revenue = record.is_object() ? record.find("r") : record.end();
                // The object test comes first so that the later iterator tests apply to a real
                // member. Revenue may be any JSON number, fractions included, while the count must
                // be a whole number from 0 up.
                if (!record.is_object() || !count || *count < 0 || revenue == record.end() || !revenue->is_number()) {
                    Fail(error, where + ": an impression record lacks a count \"c\" or a revenue \"r\"");
                    return std::nullopt;
                }
            }
        }
        // The start time comes out of the key, and the key is also kept as text. The values are
        // positional, so their order must match the fields of SessionEntry.
        entries.push_back({k->get<std::string>(), parsed->second, *d, i->get<std::string>()});
    }
    return entries;
}

// Unlike the session payload, the array is the top-level value, and an empty array gives an empty
// list, not an error.
std::optional<std::vector<ProgressRecord>> ParseProgress(std::string_view text, std::string* error) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        Fail(error, "\"progress\" is not a JSON array");
        return std::nullopt;
    }
    std::vector<ProgressRecord> records;
    records.reserve(doc.size());
    for (std::size_t n = 0; n < doc.size(); ++n) {
        const json& item = doc[n];
        const std::string where = "progress record " + std::to_string(n);
        if (!item.is_object()) {
            Fail(error, where + " is not an object");
            return std::nullopt;
        }
        auto name = item.find("stepName");
        auto count = IntegerMember(item, "stepCount");
        auto duration = IntegerMember(item, "stepDuration");
        auto status = IntegerMember(item, "status");
        if (name == item.end() || !name->is_string() || name->get<std::string>().empty()) {
            Fail(error, where + " has no \"stepName\"");
            return std::nullopt;
        }
        if (!count || *count < 1) {
            Fail(error, where + ": \"stepCount\" is not a positive integer");
            return std::nullopt;
        }
        if (!duration || *duration < 0) {
            Fail(error, where + ": \"stepDuration\" is not a non-negative integer");
            return std::nullopt;
        }
        // Limiting the value to 0 or 1 here is what makes the narrowing to int below lossless.
        if (!status || (*status != 0 && *status != 1)) {
            Fail(error, where + ": \"status\" is not 0 or 1");
            return std::nullopt;
        }
        records.push_back({name->get<std::string>(), *count, *duration, static_cast<int>(*status)});
    }
    return records;
}

}  // namespace tracker
