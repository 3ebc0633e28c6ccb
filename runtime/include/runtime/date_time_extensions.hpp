#pragma once
// Unix timestamps to date-times.
//
// A date-time is a UTC instant with millisecond precision (std::chrono::sys_time<milliseconds>, which
// converts to system_clock::time_point without a cast). Its 64-bit millisecond count reaches far past
// any positive timestamp in either unit, so no input overflows.
#include <chrono>
#include <cstdint>

namespace VantorUtilities {

using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

class DateTimeExtensions {
public:
    // The smallest date-time: 0001-01-01 00:00:00 UTC, what a non-positive timestamp gives.
    static constexpr DateTime MinValue = std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};

    // Seconds since 1970-01-01 00:00:00 UTC.
    static DateTime FromUnixTimestamp(std::int32_t seconds);
    // Milliseconds since 1970-01-01 00:00:00 UTC (the tracker's "serverTime").
    static DateTime FromUnixTimestamp(std::int64_t milliseconds);
};

}  // namespace VantorUtilities
