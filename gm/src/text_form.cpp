/*
 * Converts numbers, flags and dates to and from text without regard to the machine's locale, and
 * makes foreign text fit for a log line. The parsers trim blanks and demand that the whole
 * remaining text is consumed, returning nothing otherwise.
 */
#include "text_form.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace VantorGM {

namespace {

// The casts matter: isspace is undefined for negative values, which a plain char can hold for
// bytes above 0x7f.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

template <class I>
std::optional<I> ParseInteger(std::string_view text) {
    text = Trimmed(text);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    I value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects leftovers and overflow alike: "12abc" stops before the end, and "3000000000" does
    // not fit an int.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) { return ParseInteger<int>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

// Exponents are accepted on input, so "1e3" reads as 1000, although the writers below produce
// none.
std::optional<float> ParseFloat(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> ParseBool(std::string_view text) {
    text = Trimmed(text);
    // Only text is lowered, so the words passed in must be lower case already.
    auto equals = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    if (equals("true")) return true;
    if (equals("false")) return false;
    return std::nullopt;
}

namespace {

// The shortest plain decimal (no exponent) that reads back to the same number.
template <class F>
std::string PlainDecimal(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Sized for the longest fixed form of a double: up to 309 digits before the point, or about
    // 324 places behind it for the tiniest values.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace

std::string InvariantNumber(double value) { return PlainDecimal(value); }
// A separate float overload keeps the text short: 0.1f gives "0.1", but widened to double it would
// give "0.10000000149011612".
std::string InvariantNumber(float value) { return PlainDecimal(value); }

std::string InvariantGeneralDateTime(std::chrono::system_clock::time_point utc) {
    // Cut to whole seconds because fmt would otherwise print the clock's fraction after %S.
    return fmt::format("{:%m/%d/%Y %H:%M:%S}", std::chrono::floor<std::chrono::seconds>(utc));
}

std::string LoggableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Compared as unsigned so that UTF-8 bytes from 0x80 up pass through; as negative chars
        // they would fall below 0x20 and turn into "?".
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace VantorGM
