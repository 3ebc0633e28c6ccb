/*
 * Exercises the helpers around ScientificFloat: two text parsers, the short display format,
 * in-place rounding and flooring, random scaling and clamping. Tests mostly walk a table of cases;
 * parser results are compared exactly through HasParts, while rounded prefixes allow a few units
 * in the last place. A ScientificFloat is a handle to a shared instance, so the rounding tests
 * also look at what happened to the argument itself. The shared random generator lives in
 * resettable class state, which its test restarts before each pass.
 */
#include "numbers/extensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/class_state.hpp"

namespace {

// Checks a ScientificFloat's stored prefix and power exactly.
::testing::AssertionResult HasParts(const Scivex::FloatingPoint::ScientificFloat& v, float prefix, std::int32_t power) {
    if (v.Prefix() == prefix && v.Power() == power) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << v << " (prefix " << v.Prefix() << ", power " << v.Power()
                                         << "), want prefix " << prefix << ", power " << power;
}

using Scivex::FloatingPoint::Extensions;
using Scivex::FloatingPoint::FormatException;
using Scivex::FloatingPoint::NumberExtensions;
using Scivex::FloatingPoint::ScientificFloat;
using SF = ScientificFloat;

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The comparison is exact, so the text has to carry enough digits to recover the same float, as
// 1.2345678f demands, and powers at both ends of the 32-bit range must survive the trip.
TEST(ParseScientificFloatStringTest, ReadsBackWhatToStringWrites) {
    const std::vector<SF> values = {SF(1.5f, 3),    SF(2.5f, -4),       SF(),        SF(-9.99999f, 2147483647),
                                    SF::MinValue(), SF(1.2345678f, 17), SF(1.0f, -1)};
    for (const auto& v : values) {
        const SF back = Extensions::ParseScientificFloatString(v.ToString());
        EXPECT_TRUE(HasParts(back, v.Prefix(), v.Power())) << v.ToString();
    }
}

TEST(ParseScientificFloatStringTest, AcceptsCaseSignsSpacesAndNormalises) {
    struct Case {
        const char* text;
        float prefix;
        std::int32_t power;
    };
    const std::vector<Case> cases = {
        {"2.5e-4", 2.5f, -4}, {"1.5E3", 1.5f, 3}, {" 12.5 e +2 ", 1.25f, 3},
        {"-3E+0", -3.0f, 0},  {"0e+9", 0.0f, 0},  {"1e5e7", 1.0f, 5},  // a split keeps the first two parts
    };
    for (const auto& c : cases)
        EXPECT_TRUE(HasParts(Extensions::ParseScientificFloatString(c.text), c.prefix, c.power)) << c.text;
}

// The kind of failure depends on how far parsing gets. Text with no e or E to split at gives
// out_of_range; once it splits, a part that cannot be read gives FormatException, which is why
// "xeq" (parts "x" and "q") is in the second group. A well-formed power one past the 32-bit
// maximum gives overflow_error.
TEST(ParseScientificFloatStringTest, FailsByKind) {
    for (const char* text : {"abc", "1.5", ""})
        EXPECT_THROW(Extensions::ParseScientificFloatString(text), std::out_of_range) << text;
    for (const char* text : {"xeq", "1.5E", "1.5Ex", "E5", "1.5.1E2", "1.5E2.0", "1,5E2"})
        EXPECT_THROW(Extensions::ParseScientificFloatString(text), FormatException) << text;
    EXPECT_THROW(Extensions::ParseScientificFloatString("1E2147483648"), std::overflow_error);
    // Handlers are tried in order, so a FormatException is reported as a failure before the
    // invalid_argument handler, the expected outcome, could take it.
    try {
        Extensions::ParseScientificFloatString("0.5E+0");
        ADD_FAILURE() << "0.5 does not normalise";
    } catch (const FormatException&) {
        ADD_FAILURE() << "a normalisation failure is not a format error";
    } catch (const std::invalid_argument&) {
    }
}

// The power is the digit count less one, and digits after the sixth are cut, not rounded:
// "1234567" gives 1.23456 and 6, and twelve nines stay at 9.99999 instead of carrying to 10. Text
// that is not all digits, a minus sign included, gives zero.
TEST(ParseScientificFloatTest, ReadsTheFirstSixDigitsAndNeverThrows) {
    struct Case {
        const char* text;
        float prefix;
        std::int32_t power;
    };
    const std::vector<Case> cases = {
        {"1234567", 1.23456f, 6}, {"999999999999", 9.99999f, 11},
        {"42", 4.2f, 1},          {"5", 5.0f, 0},
        {"100", 1.0f, 2},         {"0", 0.0f, 0},
        {"00", 0.0f, 0},          {"", 0.0f, 0},
        {"abc", 0.0f, 0},         {"12abc", 0.0f, 0},
        {"0.5", 0.0f, 0},  // does not normalise: Zero rather than an error
        {"-5", 0.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(HasParts(Extensions::ParseScientificFloat(c.text), c.prefix, c.power)) << c.text;
    // Forty digits are more than a 64-bit integer can hold, so the parser has to work from the
    // text and its length.
    EXPECT_TRUE(HasParts(Extensions::ParseScientificFloat(std::string(40, '9')), 9.99999f, 39));
}

TEST(BeautifyTest, ShowsWholeNumbersBelowAThousandAndSuffixesAbove) {
    SF grouped;
    grouped.SetPrefix(1234567.0f);  // an unnormalised prefix shows the group separator
    struct Case {
        SF value;
        int places;
        const char* text;
    };
    const std::vector<Case> cases = {
        {SF(999), 2, "999"},           {SF(1.0f, 3), 2, "1k"},
        {SF(1.5f, 16), 0, "15aa"},     {SF(1.23456f, 4), 2, "12.35k"},
        {SF(1.23456f, 4), 0, "12k"},   {SF(-1.5f, 3), 1, "-1.5k"},
        {SF(9.99999f, 5), 2, "1000k"},  // 999.999 rounded to two places
        {SF(1.005f, 3), 2, "1.01k"},    // rounded from 15 significant digits, not from 1.00499999…
        {SF(2.5f, 0), 0, "3"},          // ties away from zero
        {SF(-2.5f, 0), 0, "-3"},       {SF(5.0f, -1), 2, "1"},
        {SF(4.0f, -1), 2, "0"},        {SF(-4.0f, -1), 2, "0"},  // never "-0"
        {grouped, 2, "1,234,567"},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::Beautify(c.value, c.places), c.text) << c.value;
    EXPECT_THROW(Extensions::Beautify(SF(1), -1), std::invalid_argument);
}

TEST(BeautifyTest, WholeNumbersRoundExactTiesAwayFromZeroOnce) {
    struct Case {
        float prefix;  // unnormalised at power 0, so the value is exactly this
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.5f, "1"},
        {1.5f, "2"},
        {2.5f, "3"},
        {-1.5f, "-2"},
        {-2.5f, "-3"},
        {9.5f, "10"},
        {-9.5f, "-10"},
        {10.5f, "11"},
        {11.5f, "12"},
        {99.5f, "100"},
        {-999.5f, "-1,000"},
        {1234567.5f, "1,234,568"},
        {1234566.5f, "1,234,567"},
        {-0.5f, "-1"},
        {1.25f, "1"},
        {1.75f, "2"},
    };
    for (const auto& c : cases) {
        SF v;
        v.SetPrefix(c.prefix);
        EXPECT_EQ(Extensions::Beautify(v, 2), c.text) << c.prefix;
    }
}

// From power 15 the suffix counts in letters, one step for every three powers: (90 - 15) / 3 = 25
// gives "az", 26 gives "ba", and 2040 gives 675, the last two-letter pair. Powers between steps go
// into the number, so 17 shows "100aa".
TEST(BeautifyTest, SuffixesRunThroughTwoLetterGroups) {
    struct Case {
        std::int32_t power;
        const char* text;
    };
    const std::vector<Case> cases = {
        {3, "1k"},   {6, "1m"},   {9, "1b"},   {12, "1t"},    {15, "1aa"},    {17, "100aa"},
        {18, "1ab"}, {90, "1az"}, {93, "1ba"}, {2040, "1zz"}, {2043, "1baa"},  // past "zz" the letters go on instead of
                                                                               // running into other characters
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::Beautify(SF(1.0f, c.power), 0), c.text) << c.power;
}

// The digits used are the smaller of the request and the size of the power: 1.25 at power 1 with
// five digits asked is rounded to one, a tie that goes to the even 1.2. The result is not
// normalised again, so 9.996 becomes a prefix of 10 with its power unchanged.
TEST(RoundAndFloorTest, ChangeThePrefixInPlaceAtMostPowerDigitsDeep) {
    struct Case {
        const char* name;
        bool floor;
        SF value;
        int digits;
        float prefix;
    };
    const std::vector<Case> cases = {
        {"keeps 10 without renormalising", false, SF(9.996f, 2), 2, 10.0f},
        {"ties to even, down", false, SF(2.5f, 0), 3, 2.0f},
        {"ties to even, up", false, SF(1.75f, 1), 1, 1.8f},
        {"digits capped by the power", false, SF(1.25f, 1), 5, 1.2f},
        {"negative power counts its size", false, SF(1.25f, -1), 1, 1.2f},
        {"to a whole value", false, SF(1.2345f, 2), 5, 1.23f},
        {"floor", true, SF(1.239f, 4), 2, 1.23f},
        {"floor of a negative goes down", true, SF(-1.25f, 1), 1, -1.3f},
    };
    for (const auto& c : cases) {
        // Read before the call, because the result shares the instance with c.value and a later
        // read would compare the power with itself.
        const std::int32_t power = c.value.Power();
        const SF out = c.floor ? Extensions::FloorToInt(c.value, c.digits) : Extensions::Round(c.value, c.digits);
        EXPECT_TRUE(SameInstance(out, c.value)) << c.name;
        EXPECT_FLOAT_EQ(out.Prefix(), c.prefix) << c.name;
        EXPECT_EQ(out.Power(), power) << c.name;
    }
}

// Rounding scales the prefix by a power of ten, and a float ends near 3.4 x 10^38. A scale of
// 10^45 would be infinite and scaling back would lose the value, so the prefix is expected
// unchanged. With -50 digits the prefix is rounded to a multiple of 10^50, which leaves 0. The
// smallest power is listed because its size does not fit in 32 bits.
TEST(RoundAndFloorTest, DigitCountsBeyondTheFloatRangeKeepTheValueFinite) {
    struct Case {
        const char* name;
        bool floor;
        SF value;
        int digits;
        float prefix;
    };
    const std::vector<Case> cases = {
        {"10^38 scale: nothing left to round", false, SF(1.25f, 38), 38, 1.25f},
        {"10^45 overflows", false, SF(1.5f, 50), 45, 1.5f},
        {"floor at 10^60", true, SF(-1.5f, 60), 60, -1.5f},
        {"the largest power", false, SF(9.99999f, kIntMax), kIntMax, 9.99999f},
        {"the smallest power", true, SF(2.5f, kIntMin), kIntMax, 2.5f},
        {"rounding to 10^50 gives zero", false, SF(3.0f, 60), -50, 0.0f},
        {"flooring to 10^50 gives zero", true, SF(3.0f, 60), -50, 0.0f},
        {"still rounds at 37 digits", false, SF(1.5f, 40), 37, 1.5f},
    };
    for (const auto& c : cases) {
        const SF out = c.floor ? Extensions::FloorToInt(c.value, c.digits) : Extensions::Round(c.value, c.digits);
        EXPECT_TRUE(std::isfinite(out.Prefix())) << c.name;
        EXPECT_FLOAT_EQ(out.Prefix(), c.prefix) << c.name;
        EXPECT_EQ(Extensions::Beautify(out, 2).find("Infinity"), std::string::npos) << c.name;
        EXPECT_EQ(Extensions::Beautify(out, 2).find("NaN"), std::string::npos) << c.name;
    }
}

// The first Round takes 1.26 to 1.3 and raises once. Repeating it, or flooring to the same digit,
// finds 1.3 already there and must stay silent.
TEST(RoundAndFloorTest, RaisePropertyChangedOnlyWhenThePrefixChanges) {
    SF v(1.26f, 3);
    int raised = 0;
    v.PropertyChanged().Subscribe([&] { ++raised; });
    Extensions::Round(v, 1);
    EXPECT_EQ(raised, 1);
    Extensions::Round(v, 1);
    Extensions::FloorToInt(SF(v), 1);  // another handle, same instance
    EXPECT_EQ(raised, 1);
}

TEST(RandomTest, ScalesByAFactorDrawnFromTheWidenedRange) {
    float lo = 0, hi = 0;
    const SF out = Extensions::Random(SF(5.0f, 3), 0.5f, 0.25f, [&](float a, float b) {
        lo = a;
        hi = b;
        return b;
    });
    EXPECT_EQ(lo, 0.5f);
    EXPECT_EQ(hi, 1.25f);
    EXPECT_TRUE(HasParts(out, 6.25f, 3));
}

TEST(RandomTest, TheSharedGeneratorStaysInRangeAndRestartsItsSequence) {
    // Resetting here as well puts the generator at its starting point whatever ran earlier, so the
    // sequence recorded below can be compared with the one after the second reset.
    engine::ClassState::ResetAll();
    std::vector<double> first;
    for (int i = 0; i < 50; ++i) {
        const double v = static_cast<double>(Extensions::Random(SF(1), 0.5f, 0.5f));
        EXPECT_GE(v, 0.5);
        EXPECT_LE(v, 1.5);
        first.push_back(v);
    }
    engine::ClassState::ResetAll();
    for (double v : first) EXPECT_EQ(static_cast<double>(Extensions::Random(SF(1), 0.5f, 0.5f)), v);
}

// The edges are put in order first, so (10, 0) limits 11 to 10 just as (0, 10) does. The
// static_assert also holds Clamp to being usable at compile time and with integers.
TEST(NumberExtensionsTest, ClampAcceptsEdgesInEitherOrder) {
    struct Case {
        float value, edge1, edge2, expected;
    };
    const std::vector<Case> cases = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {11, 10, 0, 10}, {-1, 10, 0, 0}, {3.5f, 4, 2, 3.5f},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberExtensions::Clamp(c.value, c.edge1, c.edge2), c.expected);
    static_assert(NumberExtensions::Clamp(7, 5, 1) == 5);
}

}  // namespace
