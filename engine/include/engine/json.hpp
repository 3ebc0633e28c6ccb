#pragma once
// JSON records whose fields are written in declaration order, compact, and read back tolerantly.
//
//   struct Score { std::string name; int points = 0; };
//   HV_JSON_RECORD(Score, name, points)      // at namespace scope, in Score's namespace
//
//   ToJsonText(Score{"ada", 3})              -> {"name":"ada","points":3}
//   FromJsonText<Score>(R"({"name":"ada"})") -> Score{"ada", 0}
//
// Reading: a missing field keeps the value a default-constructed record has (so the record must be
// default-constructible); unknown fields are ignored; a present field of the wrong type, or a
// document that is not an object, fails the whole read. Numbers convert the way nlohmann converts
// them (3.7 read into an int gives 3, true gives 1).
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Keeps keys in insertion order, so a record's text follows its declaration.
using Json = nlohmann::ordered_json;

// Compact text ("," and ":" without spaces). Invalid UTF-8 in strings becomes U+FFFD instead of
// throwing: player-entered names and server text are not trusted to be valid.
std::string DumpJson(const Json& value);

// Nullopt on malformed text (including invalid UTF-8 and trailing garbage); never throws.
std::optional<Json> ParseJson(std::string_view text);

// Feeds the parse events of `text` to `events` (nlohmann's SAX interface, which also hands over each
// number's literal text). False on malformed text or when a handler stops the parse; never throws.
template <class Events>
bool ParseJsonEvents(std::string_view text, Events& events) {
    try {
        return Json::sax_parse(text.begin(), text.end(), &events);
    } catch (const std::exception&) {
        // Out of memory on hostile input is still a failed parse, not a crash in the caller.
        return false;
    }
}

template <class T>
std::string ToJsonText(const T& value) {
    return DumpJson(Json(value));
}

// Nullopt on malformed text or on a value that does not fit T; never throws.
template <class T>
std::optional<T> FromJsonText(std::string_view text) {
    std::optional<Json> json = ParseJson(text);
    if (!json) return std::nullopt;
    try {
        return json->template get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace engine

// nlohmann 3.11.2's NLOHMANN_DEFINE_TYPE_* macros only speak nlohmann::json, not ordered_json, so
// the per-field code is ours; the argument fan-out reuses nlohmann's (up to 63 fields).
#define HV_JSON_DETAIL_TO(field) hv_json_j[#field] = hv_json_t.field;
#define HV_JSON_DETAIL_FROM(field) hv_json_t.field = hv_json_j.value(#field, hv_json_default.field);

#define HV_JSON_RECORD(Type, ...)                                                   \
    inline void to_json(::engine::Json& hv_json_j, const Type& hv_json_t) {         \
        hv_json_j = ::engine::Json::object();                                       \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(HV_JSON_DETAIL_TO, __VA_ARGS__))   \
    }                                                                               \
    inline void from_json(const ::engine::Json& hv_json_j, Type& hv_json_t) {       \
        const Type hv_json_default{};                                               \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(HV_JSON_DETAIL_FROM, __VA_ARGS__)) \
    }
