/*
 * Turns Unix timestamps into DateTime values, reading 32-bit input as seconds and 64-bit input as
 * milliseconds; zero and negatives give MinValue.
 */
#include "runtime/date_time_extensions.hpp"

namespace VantorUtilities {

DateTime DateTimeExtensions::FromUnixTimestamp(std::int32_t seconds) {
    if (seconds <= 0) return MinValue;
    return DateTime{std::chrono::seconds{seconds}};
}

DateTime DateTimeExtensions::FromUnixTimestamp(std::int64_t milliseconds) {
    if (milliseconds <= 0) return MinValue;
    return DateTime{std::chrono::milliseconds{milliseconds}};
}

}  // namespace VantorUtilities
