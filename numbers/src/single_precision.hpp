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

// The power of ten that brings m (at least 1) into [1, 10) when divided by Pow10f of it. The
// single-precision logarithm alone is not enough: just below a power of ten it rounds up (log10 of
// 99.99999 gives 2), which would leave a prefix below 1, so the guess is checked against the prefix.
inline std::int32_t WholeDigitsExponent(float m) {
    std::int32_t k = TruncToInt32(Log10f(m));
    if (k > 0 && m < Pow10f(k)) {
        --k;
    } else if (m / Pow10f(k) >= 10.0f && m >= Pow10f(static_cast<std::int64_t>(k) + 1)) {
        ++k;
    }
    return k;
}

// Keeps an overflowed prefix finite.
inline float ClampPrefix(float v) {
    constexpr float kMax = std::numeric_limits<float>::max();
    if (v >= kMax) return 9.99f;
    if (v <= -kMax) return -9.99f;
    return v;
}

}  // namespace Scivex::FloatingPoint::detail
