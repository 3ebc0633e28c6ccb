/*
 * Maps an easing kind and a progress value to an eased value with pure functions that hold no
 * state. EaseValue switches on the kind and computes most curves in place, handing the elastic and
 * bounce kinds to the two helpers in detail. EaseParams reaches only the Back and Elastic
 * formulas; the other curves ignore it. The InOut kinds squeeze an accelerating half and a
 * decelerating half together, and both halves give 0.5 at t = 0.5.
 */
#pragma once
// Easing curves: each maps progress t in [0, 1] to an eased progress that is 0 at t = 0 and 1 at t = 1
// (Back and Elastic leave [0, 1] in between; that is their point).
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine {

// Values follow declaration order, so inserting an entry renumbers the ones after it.
enum class Ease : std::uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// What a tween eases with unless told otherwise. Sequences default to Linear instead, so their
// children keep their own timing.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

struct EaseParams {
    float overshoot = 1.70158f;  // Back: how far past the ends it swings (1.70158 gives a 10% overshoot)
    float amplitude = 1.0f;      // Elastic: peak size; values below 1 act as 1
    float period = 0.0f;         // Elastic: oscillation period in units of t; 0 picks 0.3 (0.45 for InOut)
    // Member-wise and exact: a tiny float difference makes two sets unequal.
    bool operator==(const EaseParams&) const = default;
};

namespace detail {

// Four parabolas that meet at height 1. Since n = d * d, the first reaches 1 at t = 1/d (about
// 0.364); the others are centred on their low points 0.75, 0.9375 and 0.984375. For example t =
// 0.5 falls in the second: 7.5625 * 0.0455² + 0.75 is about 0.766.
inline float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Exact at the ends; in between a damped sine. u runs over [0, 1] for In/Out, over [0, 2] for InOut.
inline float Elastic(Ease e, float t, const EaseParams& p) {
    // The damping factor is still 2^-10 at the far end, so without these returns the curve would
    // miss 0 or 1 slightly.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    const float period = p.period > 0.0f ? p.period : (e == Ease::InOutElastic ? 0.45f : 0.3f);
    float a = p.amplitude;
    // s is the phase shift that makes a * sin(s * kTau / period) equal 1, so the wave meets its
    // end value exactly. For a = 1 that is a quarter period.
    float s = period / 4.0f;
    // Keeps 1 / a within asin's domain; a larger argument would give NaN.
    if (a < 1.0f) {
        a = 1.0f;
    } else {
        s = period / kTau * std::asin(1.0f / a);
    }
    if (e == Ease::InElastic) {
        const float u = t - 1.0f;
        return -(a * std::exp2(10.0f * u) * std::sin((u - s) * kTau / period));
    }
    if (e == Ease::OutElastic) return a * std::exp2(-10.0f * t) * std::sin((t - s) * kTau / period) + 1.0f;
    // u runs from -1 to 1. At u = 0 the sine term is -1 / a, so both branches give 0.5 and the
    // halves join.
    const float u = t * 2.0f - 1.0f;
    if (u < 0.0f) return -0.5f * a * std::exp2(10.0f * u) * std::sin((u - s) * kTau / period);
    return 0.5f * a * std::exp2(-10.0f * u) * std::sin((u - s) * kTau / period) + 1.0f;
}

}  // namespace detail

// Eased progress for t in [0, 1]. Inline and a single switch: the tween update calls it per tween.
inline float EaseValue(Ease e, float t, const EaseParams& p = {}) {
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kHalfPi);
        case Ease::OutSine: return std::sin(t * kHalfPi);
        case Ease::InOutSine: return 0.5f * (1.0f - std::cos(t * 2.0f * kHalfPi));
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        case Ease::InOutQuad: {
            // The factor 2 (4, 8 and 16 for the higher powers) brings the first half to 0.5 at the
            // midpoint. At t = 0.75, u = 0.5 and the result is 0.875.
            if (t < 0.5f) return 2.0f * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u / 2.0f;
        }
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u / 2.0f;
        }
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u * u;
        }
        case Ease::InOutQuart: {
            if (t < 0.5f) return 8.0f * t * t * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u * u / 2.0f;
        }
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u * u * u;
        }
        case Ease::InOutQuint: {
            if (t < 0.5f) return 16.0f * t * t * t * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u * u * u / 2.0f;
        }
        // 2^-10 is not 0, so the start needs its own case; OutExpo has the same gap at t = 1.
        case Ease::InExpo: return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
        case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
        case Ease::InOutExpo:
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) / 2.0f : (2.0f - std::exp2(10.0f - 20.0f * t)) / 2.0f;
        // fmax keeps rounding or a t just above 1 from passing a negative number to sqrt.
        case Ease::InCirc: return 1.0f - std::sqrt(std::fmax(0.0f, 1.0f - t * t));
        case Ease::OutCirc: {
            const float u = t - 1.0f;
            return std::sqrt(std::fmax(0.0f, 1.0f - u * u));
        }
        case Ease::InOutCirc: {
            if (t < 0.5f) return (1.0f - std::sqrt(std::fmax(0.0f, 1.0f - 4.0f * t * t))) / 2.0f;
            const float u = 2.0f - 2.0f * t;
            return (std::sqrt(std::fmax(0.0f, 1.0f - u * u)) + 1.0f) / 2.0f;
        }
        case Ease::InElastic:
        case Ease::OutElastic:
        case Ease::InOutElastic: return detail::Elastic(e, t, p);
        case Ease::InBack: {
            const float s = p.overshoot;
            // Negative while t < s / (s + 1), about 0.63 by default; t = 0.5 gives about -0.088.
            // An overshoot of 0 leaves a plain cubic.
            return t * t * ((s + 1.0f) * t - s);
        }
        case Ease::OutBack: {
            const float s = p.overshoot;
            const float u = t - 1.0f;
            return u * u * ((s + 1.0f) * u + s) + 1.0f;
        }
        case Ease::InOutBack: {
            // Each half is scaled by 1/2, which would halve the swing too; the larger s restores
            // it to about 10% for the default overshoot.
            const float s = p.overshoot * 1.525f;
            if (t < 0.5f) {
                const float u = 2.0f * t;
                return u * u * ((s + 1.0f) * u - s) / 2.0f;
            }
            const float u = 2.0f * t - 2.0f;
            return (u * u * ((s + 1.0f) * u + s) + 2.0f) / 2.0f;
        }
        // Bounce-in is bounce-out turned around in both time and value.
        case Ease::InBounce: return 1.0f - detail::OutBounce(1.0f - t);
        case Ease::OutBounce: return detail::OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - detail::OutBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + detail::OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only when e holds a value outside the enumerators; it then acts as Linear.
    return t;
}

}  // namespace engine
