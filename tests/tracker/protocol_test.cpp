/*
 * Runs tables of accepted and refused spellings through the protocol's parsers for integers,
 * decimals and session keys, each of which gives either a whole value or nothing.
 */
#include "tracker/protocol.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolTest, IntegersAreDecimalDigitsInsideTheSixtyFourBitRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // 9223372036854775808 is one above the largest 64-bit value and has to be refused, not wrapped
    // or clamped.
    const Case cases[] = {
        {"0", 0},
        {"-1", -1},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x1f", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tracker::ParseInteger(c.text), c.value) << c.text;
}

TEST(ProtocolTest, DecimalsUseThePointAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The point is optional, but when present it needs digits on both sides: "2" passes, "1." and
    // ".5" do not.
    const Case cases[] = {
        {"1.3", 1.3},          {"4.99", 4.99},          {"-0.5", -0.5},       {"2", 2.0},
        {"1,3", std::nullopt}, {"1.", std::nullopt},    {".5", std::nullopt}, {"1e5", std::nullopt},
        {"nan", std::nullopt}, {"1.2.3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tracker::ParseDecimal(c.text), c.value) << c.text;
}

TEST(ProtocolTest, SessionKeysArePlayerIdUnderscoreSeconds) {
    // The id is 2^53 + 1, which a double cannot hold; parsing by way of floating point would give
    // 9007199254740992 and fail here.
    EXPECT_EQ(tracker::ParseSessionKey("9007199254740993_1798000000"),
              (std::pair<std::int64_t, std::int64_t>{9007199254740993, 1798000000}));
    for (const char* bad : {"", "_", "12_", "_12", "12_-5", "12_3_4", "a_1", "12-1798000000"})
        EXPECT_FALSE(tracker::ParseSessionKey(bad)) << bad;
}

}  // namespace
