#pragma once
// Class-level operations on ScientificFloat: conversions, parsing, rounding, random scaling and the
// k/m/b/t display form.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "numbers/scientific_float.hpp"

namespace Scivex::FloatingPoint {

struct Extensions {
    // Seven significant digits (ties away from zero), then normalised. Magnitudes at or below the
    // type's smallest subnormal give Zero; for the decimal stand-in (long double) only exact 0 does.
    // Non-finite values throw std::out_of_range.
    static ScientificFloat Scientify(long double value);
    static ScientificFloat Scientify(float value);
    static ScientificFloat Scientify(double value);

    // Reads a plain digit string of any length from its first six characters ("1234567" → 1.23456e6).
    // Never throws: anything it cannot read gives Zero.
    static ScientificFloat ParseScientificFloat(std::string_view text);
    // Reads back what ToString writes. Throws FormatException when a part is not a number,
    // std::out_of_range when there is no 'e', std::overflow_error when the power exceeds 32 bits.
    static ScientificFloat ParseScientificFloatString(std::string_view text);

    // Returns a float drawn uniformly from the closed range [lo, hi].
    using UniformSource = std::function<float(float lo, float hi)>;
    // value × a factor drawn from [1 − min, 1 + max].
    static ScientificFloat Random(const ScientificFloat& value, float min, float max, const UniformSource& source);
    // Same, drawing from a class-level generator with a fixed seed (reseeded on application restart).
    static ScientificFloat Random(const ScientificFloat& value, float min, float max);

    // Change the prefix of the given instance in place (PropertyChanged may fire) and return it.
    static ScientificFloat Round(ScientificFloat value, int digits);
    static ScientificFloat FloorToInt(ScientificFloat value, int digits);

    static double ToDouble(const ScientificFloat& value);

    // "999", "1k", "12.35k", "15aa": at most decimalPlaces fraction digits, then the group suffix.
    // Throws std::invalid_argument for a negative decimalPlaces.
    static std::string Beautify(const ScientificFloat& value, int decimalPlaces);

private:
    static std::string PresentationPostFix(std::int32_t power);
};

struct NumberExtensions {
    // Clamps into the range between the two edges, whichever order they come in.
    template <class T>
    static constexpr T Clamp(T value, T edge1, T edge2) {
        const T lo = edge2 < edge1 ? edge2 : edge1;
        const T hi = edge2 < edge1 ? edge1 : edge2;
        if (value < lo) return lo;
        if (hi < value) return hi;
        return value;
    }
};

}  // namespace Scivex::FloatingPoint
