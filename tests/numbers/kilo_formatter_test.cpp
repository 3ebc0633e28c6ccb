/*
 * Checks how KiloFormat shortens integers, running one table through both the 32-bit and 64-bit
 * forms. Below ten thousand the number stays whole, with a dot before the last three digits; above
 * that it gets a suffix and one decimal, cut rather than rounded, so 999,999 is "999.9K". A zero
 * decimal is dropped.
 */
#include "numbers/kilo_formatter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Scivex::FloatingPoint::KiloFormatter;

struct Case {
    std::int64_t num;
    const char* text;
};

// Amounts both widths hold; the 32-bit form must agree with the 64-bit one on them.
const std::vector<Case> kShared = {
    {0, "0"},
    {999, "999"},
    {5'000, "5.000"},
    {9'999, "9.999"},
    {10'000, "10K"},
    {12'345, "12.3K"},
    {999'999, "999.9K"},
    {1'000'000, "1M"},
    {1'250'000, "1.2M"},
    {999'999'999, "999.9M"},
    {1'000'000'000, "1B"},
    {2'147'483'647, "2.1B"},
    {-5, "-5"},
    {-9'999, "-9.999"},
    {-10'000, "-10K"},
    {-12'345, "-12.3K"},
    {-1'250'000, "-1.2M"},
    {-2'147'483'648, "-2.1B"},  // the magnitude does not fit an int
};

TEST(KiloFormatTest, Int32) {
    for (const auto& c : kShared)
        EXPECT_EQ(KiloFormatter::KiloFormat(static_cast<std::int32_t>(c.num)), c.text) << c.num;
}

TEST(KiloFormatTest, Int64) {
    std::vector<Case> cases = kShared;
    // T is the largest suffix, so the number before it grows without grouping. The 64-bit minimum
    // is included because its magnitude has no positive int64 counterpart.
    cases.insert(cases.end(), {
                                  {999'999'999'999, "999.9B"},
                                  {1'000'000'000'000, "1T"},
                                  {1'250'000'000'000, "1.2T"},
                                  {std::numeric_limits<std::int64_t>::max(), "9223372T"},
                                  {std::numeric_limits<std::int64_t>::min(), "-9223372T"},
                              });
    for (const auto& c : cases) EXPECT_EQ(KiloFormatter::KiloFormat(c.num), c.text) << c.num;
}

}  // namespace
