/*
 * Checks the smallest representable date and the conversion of Unix timestamps, where the
 * argument's integer type decides the unit. A 32-bit value counts seconds and a 64-bit value
 * counts milliseconds; zero and negative values of either give MinValue instead of a date around
 * 1970.
 */
#include "runtime/date_time_extensions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using namespace std::chrono;
using VantorUtilities::DateTime;
using VantorUtilities::DateTimeExtensions;

constexpr DateTime kEpoch{};

TEST(DateTimeExtensionsTest, SmallestDateTimeIsTheFirstDayOfYearOne) {
    // floor rounds towards the past, which matters for a time before 1970: a plain cast rounds
    // towards zero and could land on the following day.
    EXPECT_EQ(year_month_day{floor<days>(DateTimeExtensions::MinValue)}, year{1} / January / 1);
    EXPECT_EQ(DateTimeExtensions::MinValue - floor<days>(DateTimeExtensions::MinValue), milliseconds{0});
    EXPECT_LT(DateTimeExtensions::MinValue, kEpoch);
}

TEST(DateTimeExtensionsTest, FromUnixTimestamp) {
    struct Case {
        const char* name;
        DateTime got;
        DateTime expected;
    };
    // The explicit integer types choose the overload. The largest 32-bit value, 2147483647
    // seconds, gives 03:14:07 on 19 January 2038, and the largest 64-bit value must also convert
    // without being clamped.
    const Case cases[] = {
        {"seconds 0", DateTimeExtensions::FromUnixTimestamp(std::int32_t{0}), DateTimeExtensions::MinValue},
        {"seconds -1", DateTimeExtensions::FromUnixTimestamp(std::int32_t{-1}), DateTimeExtensions::MinValue},
        {"seconds 1", DateTimeExtensions::FromUnixTimestamp(std::int32_t{1}), kEpoch + seconds{1}},
        {"seconds max", DateTimeExtensions::FromUnixTimestamp(std::numeric_limits<std::int32_t>::max()),
         sys_days{year{2038} / January / 19} + hours{3} + minutes{14} + seconds{7}},
        {"milliseconds 0", DateTimeExtensions::FromUnixTimestamp(std::int64_t{0}), DateTimeExtensions::MinValue},
        {"milliseconds min", DateTimeExtensions::FromUnixTimestamp(std::numeric_limits<std::int64_t>::min()),
         DateTimeExtensions::MinValue},
        {"milliseconds 1", DateTimeExtensions::FromUnixTimestamp(std::int64_t{1}), kEpoch + milliseconds{1}},
        {"server time", DateTimeExtensions::FromUnixTimestamp(std::int64_t{1'700'000'000'123}),
         sys_days{year{2023} / November / 14} + hours{22} + minutes{13} + seconds{20} + milliseconds{123}},
        {"milliseconds max", DateTimeExtensions::FromUnixTimestamp(std::numeric_limits<std::int64_t>::max()),
         kEpoch + milliseconds{std::numeric_limits<std::int64_t>::max()}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
