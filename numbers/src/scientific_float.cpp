/*
 * Keeps a number as a float prefix times ten to an int32 power, so it can go far beyond the range
 * of a double. The pair sits in a State behind a shared_ptr, next to an event that the setters
 * raise; an empty pointer is a null value, on which S() throws. Arithmetic works on the prefixes
 * in float and passes a computed pair through the public constructor, which normalises it or
 * throws. The setters and FromParts skip that step and store what they are given.
 */
#include "numbers/scientific_float.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "number_text.hpp"
#include "numbers/extensions.hpp"
#include "single_precision.hpp"

namespace Scivex::FloatingPoint {

struct ScientificFloat::State {
    float prefix = 0.0f;
    std::int32_t power = 0;
    engine::Event<> propertyChanged;
};

namespace {

using namespace Scivex::FloatingPoint::detail;

// Powers more than this far apart: the smaller operand is below single precision and is dropped.
constexpr std::int64_t kMaxPowerGap = 30;

// Widened first, because two int32 powers can lie up to 4294967295 apart.
std::int64_t PowerGap(std::int32_t a, std::int32_t b) {
    return std::llabs(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

}  // namespace

ScientificFloat::ScientificFloat(std::shared_ptr<State> state) : _state(std::move(state)) {}

ScientificFloat ScientificFloat::FromParts(float prefix, std::int32_t power) {
    auto state = std::make_shared<State>();
    state->prefix = prefix;
    state->power = power;
    return ScientificFloat(std::move(state));
}

ScientificFloat::ScientificFloat() : _state(std::make_shared<State>()) {}

ScientificFloat::ScientificFloat(float prefix, std::int32_t power) : _state(std::make_shared<State>()) {
    if (prefix == 0.0f) return;  // zero always has power 0
    float m = std::fabs(prefix);
    if (m >= 10.0f || m < 1.0f) {
        // k is truncated toward zero, so magnitudes below 1 only reach 1 when their logarithm is whole
        // (0.1, 0.01); anything else (0.5, 0.05) is left below 1 and rejected. Magnitudes of 10 and
        // more always normalise.
        const std::int32_t k = m >= 10.0f ? WholeDigitsExponent(m) : TruncToInt32(Log10f(m));
        // Dividing by 10^k while adding k to the power leaves the value the same: 250 with power 3
        // becomes 2.5 with power 5.
        power = WrapAdd(power, k);
        m = m / Pow10f(k);
    }
    if (m < 1.0f) throw std::invalid_argument("Prefix of a scientific expression should be higher than 1!");
    _state->power = power;
    _state->prefix = prefix < 0.0f ? -m : m;
}

ScientificFloat::ScientificFloat(float value) : ScientificFloat(Extensions::Scientify(value)) {}
ScientificFloat::ScientificFloat(double value) : ScientificFloat(Extensions::Scientify(value)) {}
ScientificFloat::ScientificFloat(int value) : ScientificFloat(Extensions::Scientify(static_cast<long double>(value))) {}
ScientificFloat::ScientificFloat(std::uint64_t value)
    : ScientificFloat(Extensions::Scientify(static_cast<long double>(value))) {}
ScientificFloat::ScientificFloat(long double value) : ScientificFloat(Extensions::Scientify(value)) {}

ScientificFloat ScientificFloat::Null() { return ScientificFloat(std::shared_ptr<State>()); }
ScientificFloat ScientificFloat::Zero() { return ScientificFloat(); }
ScientificFloat ScientificFloat::MaxValue() { return FromParts(9.99999f, std::numeric_limits<std::int32_t>::max()); }
ScientificFloat ScientificFloat::MinValue() { return FromParts(9.99999f, std::numeric_limits<std::int32_t>::min()); }

// A const method can hand out a writable State, as only the pointer is const here.
ScientificFloat::State& ScientificFloat::S() const {
    if (!_state) throw std::logic_error("ScientificFloat: operation on a null reference");
    return *_state;
}

float ScientificFloat::Prefix() const { return S().prefix; }
std::int32_t ScientificFloat::Power() const { return S().power; }

// Does not normalise. The field is written before the event is raised, so a handler reads the new
// prefix, but still the old power if that changes next.
void ScientificFloat::SetPrefix(float prefix) {
    State& s = S();
    const bool changed = s.prefix != prefix;
    s.prefix = prefix;
    if (changed) s.propertyChanged.Raise();
}

void ScientificFloat::SetPower(std::int32_t power) {
    State& s = S();
    const bool changed = s.power != power;
    s.power = power;
    if (changed) s.propertyChanged.Raise();
}

engine::Event<>& ScientificFloat::PropertyChanged() { return S().propertyChanged; }

ScientificFloat::operator double() const {
    return std::pow(10.0, static_cast<double>(Power())) * static_cast<double>(Prefix());
}

ScientificFloat::operator std::uint64_t() const {
    const double product = static_cast<double>(*this);
    // A zero prefix with a power above 308 multiplies 0 by infinity, which is NaN.
    if (std::isnan(product)) return 0;
    if (product >= 0.0) {
        if (product >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(product);
    }
    // Negative products go through int64 and are reinterpreted, as the original conversion does.
    if (product <= -9223372036854775808.0) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(product));
}

std::string ScientificFloat::ToString() const {
    const State& s = S();
    std::string out = detail::ShortestFloat(s.prefix);
    out += s.power < 0 ? "E" : "E+";
    out += std::to_string(s.power);
    return out;
}

namespace {

// Scales both prefixes to the lower power: 5E+2 plus 7E+1 becomes 50 + 7 at power 1, and 57 turns
// into 5.7 at power 2. A gap of at most 30 keeps the scaled, normalised prefixes within float
// range.
ScientificFloat AddInternal(float aPrefix, float bPrefix, std::int32_t aPower, std::int32_t bPower) {
    const std::int32_t m = std::min(aPower, bPower);
    const float pa = ClampPrefix(Pow10f(static_cast<std::int64_t>(aPower) - m) * aPrefix);
    const float pb = ClampPrefix(Pow10f(static_cast<std::int64_t>(bPower) - m) * bPrefix);
    const float sum = pa + pb;
    if (sum == 0.0f) return ScientificFloat::Zero();
    double d = std::log10(std::fabs(static_cast<double>(sum)));
    // Truncation would leave a small sum below 1, which the constructor rejects. 1.5 - 1 = 0.5 has
    // logarithm -0.3; floor makes it -1, so the prefix becomes 5 and the power drops by one.
    if (d < 0.0) d = std::floor(d);
    const std::int32_t e = TruncToInt32(d);
    return ScientificFloat(ClampPrefix(sum / Pow10f(e)), WrapAdd(m, e));
}

// 4E+3 times 5E+2 gives 20 at power 5, then 2 at power 6. Callers turn zero prefixes away first,
// since zero has no finite logarithm.
ScientificFloat MultiplyInternal(float aPrefix, float bPrefix, std::int32_t aPower, std::int32_t bPower) {
    const float p = aPrefix * bPrefix;
    const float m = std::fabs(p);
    const std::int32_t k = m >= 1.0f ? WholeDigitsExponent(m) : TruncToInt32(Log10f(m));
    return ScientificFloat(ClampPrefix(p / Pow10f(k)), WrapAdd(WrapAdd(aPower, bPower), k));
}

}  // namespace

ScientificFloat operator+(const ScientificFloat& a, const ScientificFloat& b) {
    // The powers differ here and Max looks at the power first, so the operand with the higher
    // power is returned.
    if (PowerGap(a.Power(), b.Power()) > kMaxPowerGap) return ScientificFloat::Max(a, b);
    return AddInternal(a.Prefix(), b.Prefix(), a.Power(), b.Power());
}

ScientificFloat operator-(const ScientificFloat& a, const ScientificFloat& b) {
    if (PowerGap(a.Power(), b.Power()) > kMaxPowerGap) {
        if (a >= b) return a;
        return ScientificFloat(-b.Prefix(), b.Power());
    }
    return AddInternal(a.Prefix(), -b.Prefix(), a.Power(), b.Power());
}

ScientificFloat operator*(const ScientificFloat& a, const ScientificFloat& b) {
    if (a.Prefix() == 0.0f || b.Prefix() == 0.0f) return ScientificFloat::Zero();
    return MultiplyInternal(a.Prefix(), b.Prefix(), a.Power(), b.Power());
}

// Multiplies by 10 / b's prefix and takes the extra ten back through the -1 in ~power: 6E+5 / 3E+2
// is about 20 at power 5 - 3 = 2, so 2E+3. With a at the highest power and b's negative, q is held
// at -1 to keep the summed power in range.
ScientificFloat operator/(const ScientificFloat& a, const ScientificFloat& b) {
    if (a.Prefix() == 0.0f) return ScientificFloat::Zero();
    if (b.Prefix() == 0.0f) throw DivideByZeroException("Attempted to divide by zero.");
    // -power - 1 is ~power, which cannot overflow.
    const std::int32_t q = (a.Power() == std::numeric_limits<std::int32_t>::max() && b.Power() < 0) ? -1 : ~b.Power();
    return MultiplyInternal(a.Prefix(), 10.0f / b.Prefix(), a.Power(), q);
}

// Computes a minus b times the whole part of a / b. q is a fresh object, so writing its prefix
// leaves a and b alone. For 100 % 7 it is 1.428571 at power 1, truncated to 14 and stored as 1.4;
// 100 - 98 leaves 2.
ScientificFloat operator%(const ScientificFloat& a, const ScientificFloat& b) {
    ScientificFloat q = a / b;
    if (q.Power() < 0) {
        q.SetPrefix(0.0f);
    } else {
        // Truncate the quotient to a whole number. At power 0 that is the prefix itself; higher powers
        // keep their whole digits too, so 100 % 7 works. From power 23 on every float prefix is whole.
        const std::int32_t p = q.Power();
        if (p < 23) {
            const double scale = std::pow(10.0, p);
            q.SetPrefix(static_cast<float>(std::trunc(static_cast<double>(q.Prefix()) * scale) / scale));
        }
    }
    return a - b * q;
}

bool operator>(const ScientificFloat& a, const ScientificFloat& b) {
    return a.Power() > b.Power() || (a.Power() == b.Power() && a.Prefix() > b.Prefix());
}

bool operator<(const ScientificFloat& a, const ScientificFloat& b) {
    return a.Power() < b.Power() || (a.Power() == b.Power() && a.Prefix() < b.Prefix());
}

// Null is settled before any member is read, as Prefix() would throw. Zeros are compared without
// their powers, because SetPrefix(0) leaves the old power in place.
bool operator==(const ScientificFloat& a, const ScientificFloat& b) {
    if (SameInstance(a, b)) return true;  // also two null references
    if (a.IsNull() || b.IsNull()) return false;
    if (a.Prefix() == 0.0f && b.Prefix() == 0.0f) return true;
    return a.Power() == b.Power() && a.Prefix() == b.Prefix();
}

ScientificFloat ScientificFloat::Max(const ScientificFloat& a, const ScientificFloat& b) { return a > b ? a : b; }
ScientificFloat ScientificFloat::Min(const ScientificFloat& a, const ScientificFloat& b) { return a > b ? b : a; }

// A null prints as text here, while ToString would throw.
std::ostream& operator<<(std::ostream& out, const ScientificFloat& value) {
    return out << (value.IsNull() ? std::string("null") : value.ToString());
}

}  // namespace Scivex::FloatingPoint
