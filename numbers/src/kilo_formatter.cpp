#include "numbers/kilo_formatter.hpp"

#include <algorithm>

#include "number_text.hpp"

namespace Scivex::FloatingPoint {
namespace {

// Culture: one fixed culture for all coin texts, the invariant one (group separator ",", decimal point
// "."). So 9,999 is written "9,999" and the final comma replacement makes it "9.999"; shortened forms
// read "12.3K". Negative amounts are shortened from their magnitude held unsigned, so the most
// negative int and long give "-2.1B" and "-9223372T" instead of overflowing.

// floor(magnitude ÷ divisor × 10) ÷ 10 in exact integer arithmetic, then "0.#" and the suffix.
std::string Shortened(std::uint64_t magnitude, std::uint64_t divisor, char suffix) {
    const std::uint64_t tenths = magnitude / (divisor / 10);
    std::string out = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + tenths % 10));
    }
    out.push_back(suffix);
    return out;
}

std::string Shortened32(std::uint64_t magnitude) {
    if (magnitude > 999'999'999) return Shortened(magnitude, 1'000'000'000, 'B');
    if (magnitude > 999'999) return Shortened(magnitude, 1'000'000, 'M');
    return Shortened(magnitude, 1'000, 'K');
}

std::string Shortened64(std::uint64_t magnitude) {
    if (magnitude < 1'000'000) return Shortened(magnitude, 1'000, 'K');
    if (magnitude < 1'000'000'000) return Shortened(magnitude, 1'000'000, 'M');
    if (magnitude < 1'000'000'000'000) return Shortened(magnitude, 1'000'000'000, 'B');
    return Shortened(magnitude, 1'000'000'000'000, 'T');
}

std::uint64_t Magnitude(std::int64_t num) {
    const auto bits = static_cast<std::uint64_t>(num);
    return num < 0 ? 0 - bits : bits;
}

template <class Shorten>
std::string Format(std::int64_t num, Shorten shorten) {
    std::string out;
    if (num > 9999) {
        out = shorten(Magnitude(num));
    } else if (num < -9999) {
        out = "-" + shorten(Magnitude(num));
    } else {
        out = detail::GroupThousands(Magnitude(num), num < 0);
    }
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

}  // namespace

std::string KiloFormatter::KiloFormat(std::int32_t num) { return Format(num, Shortened32); }
std::string KiloFormatter::KiloFormat(std::int64_t num) { return Format(num, Shortened64); }

}  // namespace Scivex::FloatingPoint
