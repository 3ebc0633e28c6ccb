/*
 * Turns stat values, dates and type names into text and builds the errors for failed lookups and
 * casts. ValueText picks the overload for the alternative a value holds, passing floats to
 * FloatText and dates to FormatInvariant. None of these texts depend on the user's locale.
 */
#include "game/flow/stat_types.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace ZelStats {

namespace detail {
std::string DemangledName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // A name that cannot be demangled is returned in its raw form rather than as an error.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
}  // namespace detail

// The stat's own type comes first and the caller's second; swapping them would still compile but
// turn the message round.
void ThrowInvalidCast(const StatTypeInfo& held, const StatTypeInfo& asked) {
    throw InvalidCastException("Invalid cast: the stat holds " + held.name + ", not " + asked.name + ".");
}

KeyNotFoundException::KeyNotFoundException(std::string_view key)
    : std::out_of_range(fmt::format("The given key '{0}' was not present in the dictionary.", key)) {}

CustomStatException::CustomStatException(std::string_view typeName)
    : std::runtime_error(fmt::format("Given Type: {0} is NOT numerical", typeName)) {}

namespace {
std::string FloatText(float value) {
    // Handled before to_chars, which would spell these values "nan" and "inf".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round-trip
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

struct ValueTextOf {
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(float v) const { return FloatText(v); }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(DateTime v) const { return FormatInvariant(v); }
    std::string operator()(const std::string& v) const { return v; }
};
}  // namespace

std::string ValueText(const StatValue& value) { return std::visit(ValueTextOf{}, value); }

std::string FormatInvariant(DateTime value) {
    // Ticks outside the calendar's range have no date to show, so the bare number is printed.
    if (value.Ticks < DateTime::MinTicks || value.Ticks > DateTime::MaxTicks) return std::to_string(value.Ticks);
    constexpr std::int64_t ticksPerSecond = 10'000'000;
    constexpr std::int64_t secondsPerDay = 86'400;
    // Whole-number division drops any fraction of a second.
    const std::int64_t seconds = value.Ticks / ticksPerSecond;
    const std::int64_t dayNumber = seconds / secondsPerDay;
    const std::int64_t secondOfDay = seconds % secondsPerDay;
    using namespace std::chrono;
    // Day 0 is 1 January of year 1. For 900,610,000,000 ticks there are 90,061 seconds, giving day
    // 1 and 3,661 seconds into it, printed as "01/02/0001 01:01:01".
    constexpr sys_days firstDay = year{1} / January / 1;
    const year_month_day date{firstDay + days{dayNumber}};
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), static_cast<int>(date.year()), secondOfDay / 3600,
                       secondOfDay / 60 % 60, secondOfDay % 60);
}

}  // namespace ZelStats
