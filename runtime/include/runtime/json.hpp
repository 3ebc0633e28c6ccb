#pragma once
// The management client's JSON reader: one JSON text into plain values.
//
//   auto v = Json::Deserialize(R"({"serverTime":1700000000000,"rate":0.5})");
//   if (auto* d = v ? v->AsDictionary() : nullptr)
//       if (auto* t = FindIn(*d, "serverTime")) t->AsInteger();   // 1700000000000
//
// Objects become dictionaries in document order (a repeated key keeps its first place and its last
// value), arrays lists, strings text, true/false bools, null a null value. Numbers follow their
// literal: one containing "." is a double; any other is a 64-bit integer, so "1e5" reads as the integer
// 100000. An integer literal whose value is not a whole number inside the 64-bit range (out of range
// like 99999999999999999999, or a fraction like 5e-1) reads as 0, the same as the original reader,
// whose integer parse fails on it. A literal beyond the range of a double (1e999, with or without ".")
// makes the whole text malformed: nlohmann's parser refuses it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace VantorUtilities {

class JsonValue;
using JsonList = std::vector<JsonValue>;
// Text to value, in document order.
using JsonDictionary = std::vector<std::pair<std::string, JsonValue>>;

class JsonValue {
public:
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonList, JsonDictionary>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : _value(value) {}
    template <class I>
    JsonValue(I value) requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
        : _value(static_cast<std::int64_t>(value)) {}
    JsonValue(double value) : _value(value) {}
    JsonValue(std::string value) : _value(std::move(value)) {}
    JsonValue(std::string_view value) : _value(std::string(value)) {}
    JsonValue(const char* value) : _value(std::string(value)) {}
    JsonValue(JsonList value) : _value(std::move(value)) {}
    JsonValue(JsonDictionary value) : _value(std::move(value)) {}

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(_value); }
    // Null when the value is of another kind.
    const bool* AsBool() const { return std::get_if<bool>(&_value); }
    const std::int64_t* AsInteger() const { return std::get_if<std::int64_t>(&_value); }
    const double* AsDouble() const { return std::get_if<double>(&_value); }
    const std::string* AsString() const { return std::get_if<std::string>(&_value); }
    const JsonList* AsList() const { return std::get_if<JsonList>(&_value); }
    const JsonDictionary* AsDictionary() const { return std::get_if<JsonDictionary>(&_value); }

    const Storage& Value() const { return _value; }
    Storage& Value() { return _value; }

    friend bool operator==(const JsonValue& a, const JsonValue& b) { return a._value == b._value; }

private:
    Storage _value;
};

// The value under a key, or null when the key is not there.
const JsonValue* FindIn(const JsonDictionary& dictionary, std::string_view key);

class Json {
public:
    // Deeper documents are refused as malformed: they come from the network, and the values are
    // walked recursively.
    static constexpr std::size_t MaxDepth = 512;

    // Nothing for an absent text (nullopt or a null pointer) and for malformed text; never throws. A
    // text that is just "null" gives a null value.
    static std::optional<JsonValue> Deserialize(std::optional<std::string_view> text);
    static std::optional<JsonValue> Deserialize(const char* text);

    // Compact JSON. A double always carries a "." (3.0 is "3.0", 1e20 is "1.0e+20") so it reads back
    // as a double; NaN and the infinities, which JSON cannot hold, are written as null. Invalid UTF-8
    // in strings becomes U+FFFD.
    static std::string Serialize(const JsonValue& value);

    // The value's text as the management client uses it: a string as itself (no quotes), an integer in
    // decimal, a double in its shortest round-trip form ("0.5", "3", "1e+20"; "NaN", "Infinity",
    // "-Infinity"), a bool as "True" or "False", null as "", a list or dictionary as compact JSON.
    static std::string TextForm(const JsonValue& value);
};

}  // namespace VantorUtilities
