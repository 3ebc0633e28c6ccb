#pragma once
// Number texts in the one culture used for everything formatted or parsed: the invariant culture
// (decimal point ".", group separator ",", "NaN", "Infinity", "-Infinity").
#include <cstdint>
#include <string>
#include <string_view>

namespace Scivex::FloatingPoint::detail {

// Shortest text that reads back to the same float, always positional (no exponent, so no 'e').
std::string ShortestFloat(float value);

// [ws][sign](digits[.digits] | .digits)[(e|E)[sign]digits][ws], or NaN / Infinity in any case.
// Out-of-range magnitudes read as infinity or zero. False when the text is not a number.
bool ParseFloat(std::string_view text, float& out);

enum class IntRead { Ok, NotANumber, Overflow };
// [ws][sign]digits[ws].
IntRead ParseInt32(std::string_view text, std::int32_t& out);

struct Exponential {
    std::string mantissa;  // "[-]d.dddddd"
    std::int32_t exponent;
};
// Seven significant digits, ties away from zero. The value must be finite and non-zero.
Exponential SevenDigits(double value);
Exponential SevenDigits(long double value);

// Whole number, ties away from zero, thousands grouped with ','.
std::string WholeGrouped(double value);
// At most maxDecimals fraction digits, trailing zeros dropped, ties away from zero, taken from the
// value's 15 significant digits (as custom numeric patterns do, so 1.005 shows as 1.01).
std::string FixedUpTo(double value, int maxDecimals);

std::string GroupThousands(std::uint64_t magnitude, bool negative);

}  // namespace Scivex::FloatingPoint::detail
