/*
 * Turns JSON text into JsonValue trees and trees back into text. Reading feeds parse events to a
 * builder that keeps a stack of open containers; a finished value goes into the innermost one, or
 * becomes the result when none is open. A number's spelling decides its type: with a "." it
 * becomes a double, otherwise a 64-bit integer. Writing walks the tree recursively and keeps that
 * distinction, so a finite double reads back as a double. The plain text form shares the number
 * formatting but leaves a lone string unquoted.
 */
#include "runtime/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/json.hpp"

namespace VantorUtilities {
namespace {

// The integer an exponent literal without "." denotes ("1e5", "-25E-1", "99999999999999999999"), or 0
// when that is not a whole number inside the 64-bit range. The literal already passed the JSON grammar:
// -?(0|[1-9][0-9]*)([eE][+-]?[0-9]+)?
std::int64_t IntegerFromLiteral(std::string_view literal) {
    // Works on the digits and exponent as text, so no precision is lost through a double. "1e5"
    // gives digits "1" and exponent 5, hence 100000; "-25E-1" is left with exponent -1 and gives
    // 0.
    std::size_t p = 0;
    const bool negative = p < literal.size() && literal[p] == '-';
    if (negative) ++p;
    const std::size_t digitsStart = p;
    while (p < literal.size() && literal[p] >= '0' && literal[p] <= '9') ++p;
    std::string_view digits = literal.substr(digitsStart, p - digitsStart);

    // Beyond a million the answer is 0 either way; saturating keeps the sum from overflowing.
    constexpr std::int64_t kExponentCap = 1'000'000;
    std::int64_t exponent = 0;
    if (p < literal.size() && (literal[p] == 'e' || literal[p] == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < literal.size() && (literal[p] == '+' || literal[p] == '-')) negativeExponent = literal[p++] == '-';
        for (; p < literal.size(); ++p) exponent = std::min(kExponentCap, exponent * 10 + (literal[p] - '0'));
        if (negativeExponent) exponent = -exponent;
    }

    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    // Zero with any exponent is 0. Past this point a nonzero digit remains, which is what stops
    // the next loop before the view runs empty.
    if (digits.empty()) return 0;
    // Trailing zeros move into the exponent, so a negative exponent left afterwards means a real
    // fraction: "1200e-2" becomes 12 with exponent 0, a whole number.
    while (digits.back() == '0') {
        digits.remove_suffix(1);
        ++exponent;
    }
    if (exponent < 0) return 0;                                                           // a fraction
    constexpr std::int64_t kMaxDigits = std::numeric_limits<std::int64_t>::digits10 + 1;  // 19
    // Rejects by digit count before multiplying: "1e18" has 19 digits and goes on, "1e19" has 20
    // and gives 0. This also holds the loop below to 18 rounds at most.
    if (static_cast<std::int64_t>(digits.size()) + exponent > kMaxDigits) return 0;

    std::uint64_t magnitude = 0;  // at most 19 digits: fits
    for (char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    for (std::int64_t i = 0; i < exponent; ++i) {
        if (magnitude > std::numeric_limits<std::uint64_t>::max() / 10) return 0;
        magnitude *= 10;
    }
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return 0;
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // The minimum is returned directly because its magnitude has no positive int64 counterpart to
    // negate.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

// Builds the values straight from nlohmann's parse events: the events carry the number's literal text,
// which the "." rule needs, and no intermediate document is made.
class ValueBuilder {
public:
    using Sax = engine::Json;

    // The return value steers the parser: true carries on, false ends the parse.
    bool null() { return Put(JsonValue()); }
    bool boolean(bool value) { return Put(JsonValue(value)); }
    bool number_integer(Sax::number_integer_t value) { return Put(JsonValue(static_cast<std::int64_t>(value))); }
    bool number_unsigned(Sax::number_unsigned_t value) {
        // A value above the int64 maximum becomes 0, the same answer IntegerFromLiteral gives for
        // one out of range.
        constexpr auto kMax = static_cast<Sax::number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        return Put(JsonValue(value <= kMax ? static_cast<std::int64_t>(value) : std::int64_t{0}));
    }
    bool number_float(Sax::number_float_t value, const Sax::string_t& literal) {
        // The spelling decides, not the value: "1.0" stays a double, while "1e0" becomes the
        // integer 1.
        if (literal.find('.') != std::string::npos) return Put(JsonValue(static_cast<double>(value)));
        return Put(JsonValue(IntegerFromLiteral(literal)));
    }
    bool string(Sax::string_t& value) { return Put(JsonValue(std::move(value))); }
    bool binary(Sax::binary_t&) { return false; }  // not part of JSON text
    bool start_object(std::size_t) { return Open(true); }
    bool key(Sax::string_t& key) {
        // The key waits in the object's frame until its value is complete, even while nested
        // containers are opened and closed above it.
        _stack.back().key = std::move(key);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const Sax::exception&) { return false; }

    // Moves the result out, so it is meant to be called once, after a successful parse.
    std::optional<JsonValue> Take() { return std::move(_root); }

private:
    // Objects this small are searched for a repeated key directly; larger ones get an index.
    static constexpr std::size_t kLinearSearch = 16;

    // One container still being read. Only the list or the dictionary is filled, as isObject says;
    // index maps a key to its position in the dictionary and stays empty while the object is
    // small.
    struct Frame {
        bool isObject = false;
        JsonList list;
        JsonDictionary dictionary;
        std::string key;
        std::unordered_map<std::string, std::size_t> index;
    };

    bool Open(bool isObject) {
        // Counts open containers only, and one too many fails the whole text. The limit also
        // bounds how deep Write recurses on a parsed value.
        if (_stack.size() >= Json::MaxDepth) return false;
        _stack.emplace_back().isObject = isObject;
        return true;
    }

    bool Close() {
        // The frame is taken off the stack first, so that Put sees the parent, or an empty stack
        // when this was the outermost container.
        Frame frame = std::move(_stack.back());
        _stack.pop_back();
        return frame.isObject ? Put(JsonValue(std::move(frame.dictionary))) : Put(JsonValue(std::move(frame.list)));
    }

    bool Put(JsonValue value) {
        if (_stack.empty()) {
            _root = std::move(value);
            return true;
        }
        Frame& f = _stack.back();
        if (!f.isObject) {
            f.list.push_back(std::move(value));
            return true;
        }
        // A repeated key keeps its first place and takes the later value.
        auto& d = f.dictionary;
        if (d.size() < kLinearSearch) {
            for (auto& [k, v] : d) {
                if (k == f.key) {
                    // With {"a":1,"b":2,"a":3} the result is a = 3, then b = 2.
                    v = std::move(value);
                    return true;
                }
            }
        } else {
            // Built once, when a key arrives with 16 entries already present. Positions stay valid
            // because entries are only appended or overwritten in place.
            if (f.index.empty())
                for (std::size_t i = 0; i < d.size(); ++i) f.index.emplace(d[i].first, i);
            if (auto it = f.index.find(f.key); it != f.index.end()) {
                d[it->second].second = std::move(value);
                return true;
            }
            // Must come before the append: the size is still the new entry's position, and the key
            // has not been moved away yet.
            f.index.emplace(f.key, d.size());
        }
        d.emplace_back(std::move(f.key), std::move(value));
        return true;
    }

    std::vector<Frame> _stack;
    std::optional<JsonValue> _root;
};

std::string ShortestDouble(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // possibly with an exponent. It adds no terminator, so the end comes from result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string IntegerText(std::int64_t value) {
    // The longest case, the int64 minimum, takes 20 characters.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void AppendQuoted(std::string& out, const std::string& text) { out += engine::DumpJson(engine::Json(text)); }

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void Write(std::string& out, const JsonValue& value) {
    std::visit(Overloaded{
                   [&](std::nullptr_t) { out += "null"; },
                   [&](bool b) { out += b ? "true" : "false"; },
                   [&](std::int64_t i) { out += IntegerText(i); },
                   [&](double d) {
                       // JSON has no spelling for NaN or infinity.
                       if (!std::isfinite(d)) {
                           out += "null";
                           return;
                       }
                       std::string text = ShortestDouble(d);
                       // Keeps the value a double when read again: 5 becomes "5.0" and 1e+22
                       // becomes "1.0e+22". Without the point, the latter would come back as the
                       // integer 0.
                       if (text.find('.') == std::string::npos) {
                           const auto e = text.find('e');
                           text.insert(e == std::string::npos ? text.size() : e, ".0");
                       }
                       out += text;
                   },
                   [&](const std::string& s) { AppendQuoted(out, s); },
                   [&](const JsonList& list) {
                       out += '[';
                       for (std::size_t i = 0; i < list.size(); ++i) {
                           if (i > 0) out += ',';
                           Write(out, list[i]);
                       }
                       out += ']';
                   },
                   [&](const JsonDictionary& dictionary) {
                       out += '{';
                       for (std::size_t i = 0; i < dictionary.size(); ++i) {
                           if (i > 0) out += ',';
                           AppendQuoted(out, dictionary[i].first);
                           out += ':';
                           Write(out, dictionary[i].second);
                       }
                       out += '}';
                   },
               },
               value.Value());
}

}  // namespace

// Scans in order and returns a pointer into the dictionary itself, or null when the key is absent;
// changing the dictionary may invalidate it.
const JsonValue* FindIn(const JsonDictionary& dictionary, std::string_view key) {
    for (const auto& [k, v] : dictionary)
        if (k == key) return &v;
    return nullptr;
}

// An empty result means no text or a failed parse. The text "null" instead gives a present value
// that holds null.
std::optional<JsonValue> Json::Deserialize(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    ValueBuilder builder;
    if (!engine::ParseJsonEvents(*text, builder)) return std::nullopt;
    return builder.Take();
}

std::optional<JsonValue> Json::Deserialize(const char* text) {
    if (text == nullptr) return std::nullopt;
    // The explicit optional selects the overload above; passing the bare pointer would call this
    // one again without end.
    return Deserialize(std::optional<std::string_view>(text));
}

std::string Json::Serialize(const JsonValue& value) {
    std::string out;
    Write(out, value);
    return out;
}

// Unlike Serialize, null gives empty text, booleans are capitalised, a string comes back unquoted
// and 5.0 reads "5". Strings inside a list or dictionary are still quoted, since containers go
// through Serialize.
std::string Json::TextForm(const JsonValue& value) {
    return std::visit(Overloaded{
                          [](std::nullptr_t) { return std::string(); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](std::int64_t i) { return IntegerText(i); },
                          [](double d) {
                              if (std::isnan(d)) return std::string("NaN");
                              if (std::isinf(d)) return std::string(d > 0 ? "Infinity" : "-Infinity");
                              return ShortestDouble(d);
                          },
                          [](const std::string& s) { return s; },
                          [&](const JsonList&) { return Serialize(value); },
                          [&](const JsonDictionary&) { return Serialize(value); },
                      },
                      value.Value());
}

}  // namespace VantorUtilities
