#pragma once
// A number for amounts beyond the range of ordinary integers: a single-precision prefix times a 32-bit
// power of ten. All arithmetic is single precision on purpose, so results match the original game's
// digits, quirks included.
//
// ScientificFloat is a reference: a cheap handle to a shared instance. Copying the handle shares the
// instance (setters, Round and FloorToInt are seen through every copy); operators return new instances
// unless documented otherwise. A null handle exists only for the equality rules; every other operation
// on it throws std::logic_error.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/event.hpp"

namespace Scivex::FloatingPoint {

class DivideByZeroException : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

class FormatException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ScientificFloat {
public:
    // A new zero.
    ScientificFloat();
    // Normalises the prefix into [1, 10); throws std::invalid_argument for magnitudes below 1 that are
    // not a power of ten (see the .cpp for why 0.1 passes and 0.5 does not).
    ScientificFloat(float prefix, std::int32_t power);

    // Implicit conversions, as the number type is meant to mix with plain numbers.
    // Non-finite values throw std::out_of_range: their text has no exponent to split.
    ScientificFloat(float value);          // NOLINT(google-explicit-constructor)
    ScientificFloat(double value);         // NOLINT(google-explicit-constructor)
    ScientificFloat(int value);            // NOLINT(google-explicit-constructor)
    ScientificFloat(std::uint64_t value);  // NOLINT(google-explicit-constructor)
    // Stands in for the original's decimal: long double holds every int and uint64 exactly.
    ScientificFloat(long double value);  // NOLINT(google-explicit-constructor)

    // Copies share the instance. No move: a moved-from handle would silently become null.
    ScientificFloat(const ScientificFloat&) = default;
    ScientificFloat& operator=(const ScientificFloat&) = default;
    ~ScientificFloat() = default;

    static ScientificFloat Null();
    static ScientificFloat Zero();
    // New instances each call, so changing one through a setter cannot change the constant.
    static ScientificFloat MaxValue();  // 9.99999 × 10^2147483647
    static ScientificFloat MinValue();  // 9.99999 × 10^-2147483648, the smallest positive magnitude

    bool IsNull() const { return _state == nullptr; }
    friend bool SameInstance(const ScientificFloat& a, const ScientificFloat& b) { return a._state == b._state; }

    // The setters store the value as given (no normalising) and raise PropertyChanged when it differs.
    float Prefix() const;
    void SetPrefix(float prefix);
    std::int32_t Power() const;
    void SetPower(std::int32_t power);
    engine::Event<>& PropertyChanged();

    // prefix × 10^power in double precision; overflow gives an infinity.
    explicit operator double() const;
    // The double product truncated; negative products wrap through int64. Out of range saturates
    // (NaN gives 0) instead of being undefined.
    explicit operator std::uint64_t() const;

    // Prefix in the shortest round-trip form, then "E" or "E+", then the power: "1.5E+3", "2.5E-4".
    std::string ToString() const;

    friend ScientificFloat operator+(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator-(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator*(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator/(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator%(const ScientificFloat& a, const ScientificFloat& b);

    // Magnitude-first order: by power, then by prefix (so zero sits above every negative power).
    friend bool operator>(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator<(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator==(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator!=(const ScientificFloat& a, const ScientificFloat& b) { return !(a == b); }
    friend bool operator>=(const ScientificFloat& a, const ScientificFloat& b) { return a == b || a > b; }
    friend bool operator<=(const ScientificFloat& a, const ScientificFloat& b) { return a == b || a < b; }

    // Return one of the given instances, not a copy.
    static ScientificFloat Max(const ScientificFloat& a, const ScientificFloat& b);
    static ScientificFloat Min(const ScientificFloat& a, const ScientificFloat& b);

private:
    struct State;
    explicit ScientificFloat(std::shared_ptr<State> state);
    static ScientificFloat FromParts(float prefix, std::int32_t power);
    State& S() const;

    std::shared_ptr<State> _state;
};

std::ostream& operator<<(std::ostream& out, const ScientificFloat& value);

}  // namespace Scivex::FloatingPoint
