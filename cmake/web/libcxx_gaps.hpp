/*
 * Adds overloads to namespace std that turn float, double and long double into text and back.
 * Writing without a precision first searches for the digit count, then prints the value in both
 * notations and picks one; writing with a precision is a single printf into a roomy temporary.
 * Both paths end in the same bounds check, so the caller's range is touched only when the whole
 * text fits. Reading copies the range into a terminated string, cuts off parts that must not be
 * read, and carries the stopping point back as an offset into the caller's text.
 */
#pragma once
// What the browser build's libc++ (LLVM 14) lacks of C++20 that the game and its tests use: std::bit_cast,
// and floating-point to_chars and from_chars (it has them for integers only). Built on printf and strtod, which are
// exact in emscripten's libc; shortest forms are the fewest significant digits that read back to the same value, as the
// standard asks.
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {
namespace hushvale_charconv {

// Each type has its own parser because the result must be rounded once, straight to T: going
// through double and then to float would round twice and could miss the nearest float.
template <class T>
T Parse(const char* text, char** end) {
    if constexpr (std::is_same_v<T, float>) return std::strtof(text, end);
    else if constexpr (std::is_same_v<T, double>) return std::strtod(text, end);
    else return std::strtold(text, end);
}

// printf of one value with a conversion ('e', 'f', 'g', 'a') at a precision.
template <class T>
int Print(char* out, size_t size, char conversion, int precision, T value) {
    // Long double needs the L modifier, while a float is passed as a double anyway. The result is
    // the length printf wanted, without the terminator, so it can exceed size, and it is negative
    // on failure.
    if constexpr (std::is_same_v<T, long double>) {
        const char spec[] = {'%', '.', '*', 'L', conversion, '\0'};
        return std::snprintf(out, size, spec, precision, value);
    } else {
        const char spec[] = {'%', '.', '*', conversion, '\0'};
        return std::snprintf(out, size, spec, precision, static_cast<double>(value));
    }
}

template <class T>
int ShortestDigits(T value) {
    // Tries one digit, then two, and so on: 0.25 fails as "2e-01" but reads back from "2.5e-01",
    // so it gives 2. The value must be finite, since a nan equals nothing it is compared with.
    char buffer[64];
    // 9, 17 and 36 significant digits are enough for any IEEE single, double and quadruple value,
    // so the last count needs no test.
    const int most = std::is_same_v<T, float> ? 9 : std::is_same_v<T, double> ? 17 : 36;
    for (int digits = 1; digits < most; ++digits) {
        Print(buffer, sizeof buffer, 'e', digits - 1, value);
        if (Parse<T>(buffer, nullptr) == value) return digits;
    }
    return most;
}

// Writes no terminator, as to_chars has none. When the text is too long, or printf failed with a
// negative length, nothing is written.
inline to_chars_result Copy(char* first, char* last, const char* text, int length) {
    if (length < 0 || length > last - first) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc{}};
}

template <class T>
to_chars_result Shortest(char* first, char* last, T value, chars_format format) {
    // A nan differs from itself, and an infinity minus itself is a nan, which differs from 0.
    if (value != value || value - value != 0) {  // nan and the infinities read as printf writes them
        char text[16];
        return Copy(first, last, text, Print(text, sizeof text, 'g', 6, value));
    }
    const int digits = ShortestDigits(value);
    char sci[64];
    const int sciLength = Print(sci, sizeof sci, 'e', digits - 1, value);
    const char* e = std::strchr(sci, 'e');
    // For 123.45 the scientific text is "1.2345e+02", giving 5 digits and exponent 2. Fixed then
    // needs 5 - 1 - 2 = 2 decimals, "123.45". Large whole values would come out negative here and
    // take 0.
    const int exponent = e != nullptr ? std::atoi(e + 1) : 0;
    char fixed[5000];
    const int precision = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
    const int fixedLength = Print(fixed, sizeof fixed, 'f', precision, value);
    if (format == chars_format::scientific) return Copy(first, last, sci, sciLength);
    // In general format the shorter text wins and a tie goes to fixed: 10000 beats "1e+04" at five
    // characters each, but 100000 loses to "1e+05".
    if (format == chars_format::fixed || fixedLength <= sciLength) return Copy(first, last, fixed, fixedLength);
    return Copy(first, last, sci, sciLength);
}

template <class T>
to_chars_result Precise(char* first, char* last, T value, chars_format format, int precision) {
    const char conversion = format == chars_format::fixed        ? 'f'
                            : format == chars_format::scientific ? 'e'
                            : format == chars_format::hex        ? 'a'
                                                                 : 'g';
    // With 'f' the precision counts only the decimals, so the digits before the point need room of
    // their own: 1e300 has 301 of them.
    std::string text(static_cast<size_t>(precision) + 5000, '\0');
    const int length = Print(text.data(), text.size(), conversion, precision, value);
    return Copy(first, last, text.data(), length);
}

template <class T>
from_chars_result Read(const char* first, const char* last, T& value, chars_format format) {
    // What from_chars takes: an optional '-', no spaces, no '+', no "0x"; fixed has no exponent.
    const char* p = first;
    if (p < last && *p == '-') ++p;
    // strtod would accept a leading plus or space, so these are refused before it runs. Empty
    // input and a lone '-' both leave p at last and fail here too.
    if (p == last || *p == '+' || *p == ' ' || *p == '\t' || *p == '\n') return {first, errc::invalid_argument};
    std::string text(first, last);
    const size_t sign = text[0] == '-' ? 1 : 0;
    // strtod would read "0x10" as 16. Cut to "0", it gives 0 and the returned pointer stays on the
    // 'x'.
    if (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] == 'x' || text[sign + 1] == 'X'))
        text.resize(sign + 1);
    if (format == chars_format::fixed) {
        // In fixed format "1e5" is cut to "1", so the result points at the 'e'.
        const size_t cut = text.find_first_of("eE");
        if (cut != std::string::npos && (text[sign] >= '0' && text[sign] <= '9')) text.resize(cut);
    }
    char* end = nullptr;
    // strtod sets errno but does not clear it, so an older ERANGE would look like a failure of
    // this call.
    errno = 0;
    const T parsed = Parse<T>(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // Checked before the assignment, so value keeps its old content on every error.
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    value = parsed;
    return {stop, errc{}};
}

}  // namespace hushvale_charconv

#define HUSHVALE_FLOAT_CHARCONV(T)                                                                          \
    inline to_chars_result to_chars(char* first, char* last, T value) {                                     \
        return hushvale_charconv::Shortest(first, last, value, chars_format::general);                      \
    }                                                                                                       \
    inline to_chars_result to_chars(char* first, char* last, T value, chars_format format) {                \
        return hushvale_charconv::Shortest(first, last, value, format);                                     \
    }                                                                                                       \
    inline to_chars_result to_chars(char* first, char* last, T value, chars_format format, int precision) { \
        return hushvale_charconv::Precise(first, last, value, format, precision);                           \
    }                                                                                                       \
    inline from_chars_result from_chars(const char* first, const char* last, T& value,                      \
                                        chars_format format = chars_format::general) {                      \
        return hushvale_charconv::Read(first, last, value, format);                                         \
    }
HUSHVALE_FLOAT_CHARCONV(float)
HUSHVALE_FLOAT_CHARCONV(double)
HUSHVALE_FLOAT_CHARCONV(long double)
#undef HUSHVALE_FLOAT_CHARCONV

#ifndef __cpp_lib_bit_cast
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    // The builtin copies the bytes as they are, so float to a 32-bit integer compiles and double
    // to one stops the build.
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
#endif

}  // namespace std
