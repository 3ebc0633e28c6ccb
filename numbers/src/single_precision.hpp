#pragma once
// The single-precision steps the number type is defined by, with every edge made defined behaviour.
#include <cmath>
#include <cstdint>
#include <limits>

namespace Scivex::FloatingPoint::detail {

// Float to int truncation that saturates (NaN gives 0) instead of being undefined, as current
// runtimes convert.
inline std::int32_t TruncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Power additions wrap like the original 32-bit additions do.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// 10^k and log10 computed in double and rounded to float, as the float math helpers do.
inline float Pow10f(std::int64_t k) { return static_cast<float>(std::pow(10.0, static_cast<double>(k))); }
inline float Log10f(float m) { return static_cast<float>(std::log10(static_cast<double>(m))); }

// Keeps an overflowed prefix finite.
inline float ClampPrefix(float v) {
    constexpr float kMax = std::numeric_limits<float>::max();
    if (v >= kMax) return 9.99f;
    if (v <= -kMax) return -9.99f;
    return v;
}

}  // namespace Scivex::FloatingPoint::detail
