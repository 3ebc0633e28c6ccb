/*
 * Writes numbers as text and reads text back as float or int32, with hand-written character tests
 * so that no locale setting plays a part. WholeGrouped and SevenDigits hand the exact binary value
 * to RoundHalfAway, which asks IsExactHalfway about ties, while FixedUpTo first reduces the value
 * to 15 significant digits and rounds those decimally. The parsers trim blanks, peel off the sign
 * and check the whole text before storing a result, so a failed read leaves the caller's variable
 * as it was.
 */
#include "number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace Scivex::FloatingPoint::detail {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The second argument must already be in lower case, as only s is folded, and only its ASCII
// letters.
bool EqualsIgnoreCase(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Expects NaN or an infinity. NaN is tested first because it compares false with 0 and would come
// out as Infinity.
template <class T>
std::string NonFinite(T value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

// True when 2·|v|·10^s is an odd integer, i.e. v lies exactly halfway between two neighbours on the
// grid 10^-s. With v = m·2^q (m odd) that needs q = -(s+1), and for s < 0 also 5^-s dividing m.
template <class T>
bool IsExactHalfway(T v, long long s) {
    int e2 = 0;
    const T f = std::frexp(std::fabs(v), &e2);
    constexpr int kDigits = std::numeric_limits<T>::digits;
    T m = std::ldexp(f, kDigits);  // an integer below 2^kDigits, exact
    // Zero has no odd part: the loop below would halve it for ever.
    if (m == 0) return false;
    long long q = static_cast<long long>(e2) - kDigits;
    while (std::fmod(m, T(2)) == 0) {
        m /= 2;
        ++q;
    }
    if (s >= 0) return q == -(s + 1);
    // On a grid of tens, 25 with s = -1 gives t = 1, q = 0 and 25 divisible by 5: a tie between 20
    // and 30. 20 fails at once, since its q is 2.
    const long long t = -s;
    if (q != t - 1) return false;
    const T limit = std::ldexp(T(1), kDigits);
    // Powers of five below limit are held exactly, so the remainder taken at the end is exact too.
    T five = 1;
    for (long long i = 0; i < t; ++i) {
        five *= 5;
        if (five >= limit) return false;  // larger than any odd m
    }
    return std::fmod(m, five) == 0;
}

// The one tie rule of every rounded number text: half away from zero. to_chars rounds correctly but
// breaks ties to even, so an exact tie is written with one more digit instead (exact then, ending in
// 5) and that 5 is rounded up in magnitude here, carrying as far as it must.
template <class T>
std::string RoundHalfAway(T value, std::chars_format format, int precision) {
    std::array<char, 400> buf{};  // the largest double has 309 integer digits; scientific texts are short
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision + 1);
    std::string text(buf.data(), r.ptr);
    const bool scientific = format == std::chars_format::scientific;
    std::size_t end = scientific ? text.find('e') : text.size();
    long long exponent = 0;
    // from_chars reads a leading minus but no plus, so the plus is stepped over. The exponent
    // places the grid: 12345675 has exponent 7, so precision 6 means rounding to tens, s = -1.
    if (scientific)
        std::from_chars(text.data() + end + 1 + (text[end + 1] == '+'), text.data() + text.size(), exponent);
    // Away from a tie, to_chars rounds the value itself once more. Shortening the longer text
    // instead would round twice.
    if (!IsExactHalfway(value, precision - exponent)) {
        r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
        return std::string(buf.data(), r.ptr);
    }
    // 2.5 at precision 0 loses the 5 and the point, and its 2 becomes 3. 9.5 turns into 0 with a
    // carry left, which puts a 1 in front and gives 10.
    text.erase(--end, 1);  // the 5
    if (text[end - 1] == '.') text.erase(--end, 1);
    std::size_t i = end;
    bool carry = true;
    while (carry && i > 0 && text[i - 1] != '-') {
        char& c = text[--i];
        if (c == '.') continue;
        carry = c == '9';
        c = carry ? '0' : static_cast<char>(c + 1);
    }
    // A carry is left over only when every digit was a 9 and is now 0, with i just behind any
    // sign: -9.5 is -0 here and becomes -10.
    if (carry) {
        if (!scientific) {
            text.insert(i, 1, '1');
        } else {
            // 9.9999995e+10 became 0.000000: the mantissa is 1.000000 one power up.
            text[i] = '1';
            const long long up = exponent + 1;
            text.replace(end, std::string::npos, (up < 0 ? "e-" : "e+") + std::to_string(up < 0 ? -up : up));
        }
    }
    return text;
}

// Splits the scientific text at its e. A sign follows the e in both to_chars output and the
// carried form, so one character can be dropped unconditionally.
template <class T>
Exponential SevenDigitsOf(T value) {
    const std::string t = RoundHalfAway(value, std::chars_format::scientific, 6);
    const std::size_t e = t.find('e');
    Exponential out{t.substr(0, e), 0};
    std::string_view exp = std::string_view(t).substr(e + 1);
    const bool negative = exp.front() == '-';
    exp.remove_prefix(1);
    int magnitude = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), magnitude);
    out.exponent = negative ? -magnitude : magnitude;
    return out;
}

bool AllZeroDigits(std::string_view digits) {
    for (char c : digits)
        if (IsDigit(c) && c != '0') return false;
    return true;
}

}  // namespace

std::string ShortestFloat(float value) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::array<char, 64> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return std::string(buf.data(), r.ptr);
}

bool ParseFloat(std::string_view text, float& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (EqualsIgnoreCase(text, "nan")) {
        out = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (EqualsIgnoreCase(text, "infinity")) {
        out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return true;
    }

    // Validate the whole grammar ourselves; from_chars would stop quietly at the first stray character.
    std::size_t i = 0;
    std::size_t digits = 0;
    std::size_t firstNonZero = std::string_view::npos;
    std::size_t point = std::string_view::npos;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            if (c != '0' && firstNonZero == std::string_view::npos) firstNonZero = i;
        } else if (c == '.' && point == std::string_view::npos) {
            point = i;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    const std::size_t mantissaEnd = i;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        const std::size_t expStart = i;
        // Growth stops once the exponent reaches 1,000,000,000, so it stays below 10^10 however
        // many digits follow. Those are still read, as the grammar allows them.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        if (i == expStart) return false;
        if (expNegative) exponent = -exponent;
    }
    if (i != text.size()) return false;

    std::string clean;
    clean.reserve(text.size() + 1);
    // Only a minus is put back, because from_chars refuses a leading plus.
    if (negative) clean.push_back('-');
    clean.append(text);
    float value = 0;
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: infinity or zero, like IEEE rounding would give.
        if (point == std::string_view::npos) point = mantissaEnd;
        // from_chars reports both directions with one error and leaves value unchanged, so the
        // sign of this exponent picks between infinity and zero. 5e40 gives 0 + 40, infinity;
        // 0.001e-50 gives -3 - 50, zero.
        long long magnitude = 0;  // decimal exponent of the leading non-zero digit
        if (firstNonZero == std::string_view::npos) {
            magnitude = std::numeric_limits<long long>::min() / 2;
        } else if (firstNonZero < point) {
            magnitude = static_cast<long long>(point - firstNonZero) - 1 + exponent;
        } else {
            magnitude = -static_cast<long long>(firstNonZero - point) + exponent;
        }
        value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        if (negative) value = -value;
    } else if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) {
        return false;
    }
    out = value;
    return true;
}

IntRead ParseInt32(std::string_view text, std::int32_t& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return IntRead::NotANumber;
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long magnitude = 0;
    bool overflow = false;
    for (char c : text) {
        if (!IsDigit(c)) return IntRead::NotANumber;
        // After an overflow the digits are no longer added up, which keeps magnitude within long
        // long, but the scan goes on: 99999999999x is NotANumber, not Overflow.
        if (!overflow) {
            magnitude = magnitude * 10 + (c - '0');
            overflow = magnitude > limit;
        }
    }
    if (overflow) return IntRead::Overflow;
    out = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return IntRead::Ok;
}

Exponential SevenDigits(double value) { return SevenDigitsOf(value); }
// Kept apart from the double overload so that the rounding and the tie test see the full value,
// not one already rounded to double.
Exponential SevenDigits(long double value) { return SevenDigitsOf(value); }

std::string WholeGrouped(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    const std::string text = RoundHalfAway(value, std::chars_format::fixed, 0);
    std::string_view digits(text);
    const bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    std::string out;
    // A value that rounds to zero shows as "0", never "-0".
    if (negative && !AllZeroDigits(digits)) out.push_back('-');
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // with 6 and one with 3 left, giving 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FixedUpTo(double value, int maxDecimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    std::array<char, 64> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    std::string_view t(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const bool negative = t.front() == '-';
    if (negative) t.remove_prefix(1);
    const std::size_t e = t.find('e');
    std::string digits;  // 15 significant digits, the point after the first
    for (char c : t.substr(0, e))
        if (IsDigit(c)) digits.push_back(c);
    int exponent = 0;
    std::string_view exp = t.substr(e + 1);
    const bool expNegative = exp.front() == '-';
    exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (expNegative) exponent = -exponent;

    // Digits before the point; may be zero or negative for values below 1.
    long long intDigits = static_cast<long long>(exponent) + 1;
    // Counts how many of the 15 digits survive. For 9.996 with 2 decimals intDigits is 1 and keep
    // is 3, so the 6 at index 3 rounds 999 up.
    const long long keep = intDigits + maxDecimals;
    // 0.0006 at 2 decimals gives keep = -1: the value is below a tenth of the last place, so no
    // rounding can lift it above zero.
    if (keep < 0) {
        digits = "0";
        intDigits = 1;
    } else if (keep < static_cast<long long>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            std::size_t j = digits.size();
            while (j > 0 && digits[j - 1] == '9') digits[--j] = '0';
            // Either all kept digits were 9 or none were kept. 999 becomes 1000 with intDigits 2,
            // shown as 10; 0.006 at 2 decimals keeps no digit and becomes a 1 worth 0.01.
            if (j == 0) {
                digits.insert(digits.begin(), '1');
                ++intDigits;
            } else {
                ++digits[j - 1];
            }
        }
        if (digits.empty()) {
            digits = "0";
            intDigits = 1;
        }
    }

    std::string whole;
    std::string fraction;
    // A negative intDigits counts the zeros right after the point: 0.05 has -1, so one zero goes
    // before the 5.
    if (intDigits <= 0) {
        whole = "0";
        fraction.assign(static_cast<std::size_t>(-intDigits), '0');
        fraction += digits;
    } else if (intDigits >= static_cast<long long>(digits.size())) {
        whole = digits;
        whole.append(static_cast<std::size_t>(intDigits) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(intDigits));
        fraction = digits.substr(static_cast<std::size_t>(intDigits));
    }
    if (fraction.size() > static_cast<std::size_t>(maxDecimals)) fraction.resize(static_cast<std::size_t>(maxDecimals));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    while (whole.size() > 1 && whole.front() == '0') whole.erase(whole.begin());

    std::string out;
    if (negative && !(AllZeroDigits(whole) && fraction.empty())) out.push_back('-');
    out += whole;
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

// The sign comes separately from an unsigned magnitude, so the most negative int64 can be written
// too.
std::string GroupThousands(std::uint64_t magnitude, bool negative) {
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (negative && magnitude != 0) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace Scivex::FloatingPoint::detail
