#include "numbers/extensions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "engine/class_state.hpp"
#include "number_text.hpp"
#include "single_precision.hpp"

namespace Scivex::FloatingPoint {
namespace {

using namespace Scivex::FloatingPoint::detail;

// The exponent form's mantissa read as the float prefix, its exponent as the power.
template <class T>
ScientificFloat FromSevenDigits(T value) {
    if (!std::isfinite(value)) {
        // The original splits "NaN" or "Infinity" at 'E' and finds no second part.
        throw std::out_of_range("Index was outside the bounds of the array.");
    }
    const detail::Exponential e = detail::SevenDigits(value);
    float prefix = 0.0f;
    std::from_chars(e.mantissa.data(), e.mantissa.data() + e.mantissa.size(), prefix);
    return ScientificFloat(prefix, e.exponent);
}

std::mt19937& SharedGenerator() {
    static std::mt19937 generator(std::mt19937::default_seed);
    return generator;
}

// Class-level state: a restarted application draws the same sequence as a fresh process.
const engine::ResetOnRestart kReseed([] { SharedGenerator().seed(std::mt19937::default_seed); });

float DrawClosed(float lo, float hi) {
    // mt19937 yields every value in [0, 2^32 - 1], so both ends of the range can come out.
    const double u = static_cast<double>(SharedGenerator()()) / 4294967295.0;
    return static_cast<float>(static_cast<double>(lo) + (static_cast<double>(hi) - static_cast<double>(lo)) * u);
}

std::int32_t LengthMinusOne(std::size_t length) {
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(length - 1, kMax));
}

// whole(prefix × 10^d) × 10^-d in single precision. Where 10^±d or the scaled prefix leaves the normal
// float range (|d| of 38 and more) the step is done in double instead, so the result stays finite: a
// prefix that is already whole at that scale comes back unchanged, and one whose result would not
// fit a float is left as it is.
template <class Whole>
float RoundedPrefix(float prefix, std::int64_t d, Whole whole) {
    constexpr float kMin = std::numeric_limits<float>::min();
    const float up = Pow10f(d);
    const float down = Pow10f(-d);
    const float scaled = prefix * up;
    if (std::isfinite(up) && std::isfinite(down) && up >= kMin && down >= kMin && std::isfinite(scaled)) {
        const float result = whole(scaled) * down;
        if (std::isfinite(result)) return result;
    }
    if (!std::isfinite(prefix) || prefix == 0.0f) return prefix;
    const double wide = static_cast<double>(prefix) * std::pow(10.0, static_cast<double>(d));
    if (!std::isfinite(wide) || std::fabs(wide) >= 9007199254740992.0) return prefix;  // 2^53: already whole
    const double rounded = whole(wide);
    const double result = rounded == 0.0 ? rounded : rounded * std::pow(10.0, static_cast<double>(-d));
    const auto narrow = static_cast<float>(result);
    return std::isfinite(narrow) ? narrow : prefix;
}

}  // namespace

ScientificFloat Extensions::Scientify(long double value) {
    if (value == 0.0L) return ScientificFloat::Zero();  // decimal has no subnormals: only 0 is zero
    return FromSevenDigits(value);
}

ScientificFloat Extensions::Scientify(float value) {
    if (std::fabs(value) <= std::numeric_limits<float>::denorm_min()) return ScientificFloat::Zero();
    return FromSevenDigits(static_cast<double>(value));
}

ScientificFloat Extensions::Scientify(double value) {
    if (std::fabs(value) <= std::numeric_limits<double>::denorm_min()) return ScientificFloat::Zero();
    return FromSevenDigits(value);
}

ScientificFloat Extensions::ParseScientificFloat(std::string_view text) {
    float a = 0.0f;
    if (!detail::ParseFloat(text.substr(0, std::min<std::size_t>(6, text.size())), a) ||
        (a == 0.0f && text.size() == 1)) {
        return ScientificFloat::Zero();
    }
    // A successful read means the text is not empty.
    const std::int32_t power = LengthMinusOne(text.size());
    const std::int32_t shift = std::min<std::int32_t>(5, power);
    try {
        return ScientificFloat(a / Pow10f(shift), power);
    } catch (const std::invalid_argument&) {
        return ScientificFloat::Zero();  // e.g. "0.5" or "-5": prefixes that do not normalise
    }
}

ScientificFloat Extensions::ParseScientificFloatString(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::size_t e = lower.find('e');
    if (e == std::string::npos) throw std::out_of_range("Index was outside the bounds of the array.");
    const std::size_t next = lower.find('e', e + 1);  // like a split: parts after the second are ignored
    const std::string_view all(lower);
    const std::string_view prefixText = all.substr(0, e);
    const std::string_view powerText = all.substr(e + 1, next == std::string::npos ? std::string::npos : next - e - 1);

    float prefix = 0.0f;
    if (!detail::ParseFloat(prefixText, prefix)) throw FormatException("Input string was not in a correct format.");
    std::int32_t power = 0;
    switch (detail::ParseInt32(powerText, power)) {
        case detail::IntRead::Ok: break;
        case detail::IntRead::NotANumber: throw FormatException("Input string was not in a correct format.");
        case detail::IntRead::Overflow:
            throw std::overflow_error("Value was either too large or too small for an Int32.");
    }
    if (prefix == 0.0f && power == 0) return ScientificFloat::Zero();
    return ScientificFloat(prefix, power);
}

ScientificFloat Extensions::Random(const ScientificFloat& value, float min, float max, const UniformSource& source) {
    return value * Scientify(source(1.0f - min, 1.0f + max));
}

ScientificFloat Extensions::Random(const ScientificFloat& value, float min, float max) {
    return Random(value, min, max, DrawClosed);
}

ScientificFloat Extensions::Round(ScientificFloat value, int digits) {
    const std::int64_t d = std::min<std::int64_t>(digits, std::llabs(static_cast<std::int64_t>(value.Power())));
    value.SetPrefix(RoundedPrefix(value.Prefix(), d, [](auto x) { return std::nearbyint(x); }));  // ties to even
    return value;
}

ScientificFloat Extensions::FloorToInt(ScientificFloat value, int digits) {
    const std::int64_t d = std::min<std::int64_t>(digits, std::llabs(static_cast<std::int64_t>(value.Power())));
    value.SetPrefix(RoundedPrefix(value.Prefix(), d, [](auto x) { return std::floor(x); }));
    return value;
}

double Extensions::ToDouble(const ScientificFloat& value) { return static_cast<double>(value); }

std::string Extensions::Beautify(const ScientificFloat& value, int decimalPlaces) {
    if (decimalPlaces < 0) throw std::invalid_argument("decimalPlaces must not be negative");
    const std::int32_t power = value.Power();
    if (power < 3) return detail::WholeGrouped(ToDouble(value));
    double x = std::pow(10.0, power % 3) * static_cast<double>(value.Prefix());
    // Three decimals, ties to even, the way the platform rounds a double to digits (not beyond 1e16).
    if (std::fabs(x) < 1e16) x = std::nearbyint(x * 1000.0) / 1000.0;
    return detail::FixedUpTo(x, decimalPlaces) + PresentationPostFix(power);
}

std::string Extensions::PresentationPostFix(std::int32_t power) {
    const std::int32_t group = power / 3;
    switch (group) {
        case 1: return "k";
        case 2: return "m";
        case 3: return "b";
        case 4: return "t";
        default: break;
    }
    if (group < 5) return "";
    // Two letters "aa".."zz" in base 26; past "zz" (power 2043 on) more letters follow ("baa") rather
    // than characters beyond 'z'.
    std::string letters;
    for (std::uint32_t n = static_cast<std::uint32_t>(group - 5); n > 0 || letters.size() < 2; n /= 26)
        letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
    return letters;
}

}  // namespace Scivex::FloatingPoint
