/*
 * Pins down ScientificFloat, a prefix and a power of ten held in a shared instance: construction,
 * conversion, text, arithmetic, order and equality. Results are mostly gathered in tables and
 * compared exactly by prefix and power, so a change in rounding or normalisation shows up at once.
 * Constructors normalise but setters store what they are given, and the tests use this to build
 * values that construction would alter or refuse. Since copies share their instance, several tests
 * check which instance an operator returns and not just its value.
 */
#include "numbers/scientific_float.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks a ScientificFloat's stored prefix and power exactly.
::testing::AssertionResult HasParts(const Scivex::FloatingPoint::ScientificFloat& v, float prefix, std::int32_t power) {
    if (v.Prefix() == prefix && v.Power() == power) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << v << " (prefix " << v.Prefix() << ", power " << v.Power()
                                         << "), want prefix " << prefix << ", power " << power;
}

using Scivex::FloatingPoint::DivideByZeroException;
using Scivex::FloatingPoint::ScientificFloat;
using SF = ScientificFloat;

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The value is computed while the table is being built, so an operator that throws ends the test
// before any row is checked.
struct Parts {
    const char* name;
    SF value;
    float prefix;
    std::int32_t power;
};

void ExpectAll(const std::vector<Parts>& cases) {
    for (const auto& c : cases) EXPECT_TRUE(HasParts(c.value, c.prefix, c.power)) << c.name;
}

// Normalising moves the prefix into the range from 1 up to 10 and adds the shift to the power:
// -12345 with power 2 becomes -1.2345 with 2 + 4 = 6. Zero has no digits to shift, so its power is
// reset to 0.
TEST(ScientificFloatConstructionTest, NormalisesIntoOneToTen) {
    ExpectAll({
        {"12345", SF(12345.0f, 0), 1.2345f, 4},
        {"negative keeps its sign", SF(-12345.0f, 2), -1.2345f, 6},
        {"already normal", SF(9.99f, 7), 9.99f, 7},
        {"0.1 has a whole logarithm", SF(0.1f, 0), 1.0f, -1},
        {"0.01 has a whole logarithm", SF(0.01f, 3), 1.0f, 1},
        {"zero forgets the power", SF(0.0f, 7), 0.0f, 0},
        {"default is zero", SF(), 0.0f, 0},
    });
}

// This limit belongs to the constructor taking a prefix and a power. Converting the plain number
// 0.5 works and gives 5E-1, as the conversion test below shows.
TEST(ScientificFloatConstructionTest, PrefixesBelowOneThatAreNotPowersOfTenFail) {
    for (float prefix : {0.5f, 0.05f, -0.5f}) {
        try {
            SF v(prefix, 0);
            ADD_FAILURE() << prefix << " gave " << v;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Prefix of a scientific expression should be higher than 1!");
        }
    }
}

// Conversion keeps seven significant digits, so 12345665 is a tie at 1.234566|5 and goes up to
// 1.234567. The subnormal 2.8e-45f is really stored as about 2.802597e-45, which explains its
// digits. The smallest float and double count as zero, while the long double path keeps 1e-4000, a
// value that needs a long double with a wider exponent range than double.
TEST(ScientificFloatConversionTest, FromPlainNumbersKeepsSevenDigitsTiesAwayFromZero) {
    ExpectAll({
        {"int", SF(12345), 1.2345f, 4},
        {"negative int", SF(-7), -7.0f, 0},
        {"int zero", SF(0), 0.0f, 0},
        {"int tie rounds away", SF(12345665), 1.234567f, 7},
        {"uint64 max", SF(std::numeric_limits<std::uint64_t>::max()), 1.844674f, 19},
        {"double", SF(12345.6), 1.23456f, 4},
        {"double tie rounds away", SF(1.0078125), 1.007813f, 0},
        {"double below one", SF(0.5), 5.0f, -1},
        {"float subnormal", SF(2.8e-45f), 2.802597f, -45},
        {"smallest float is zero", SF(std::numeric_limits<float>::denorm_min()), 0.0f, 0},
        {"smallest double is zero", SF(std::numeric_limits<double>::denorm_min()), 0.0f, 0},
        {"decimal stand-in: only exact 0 is zero", SF(1e-4000L), 1.0f, -4000},
    });
}

// The inputs are exact in binary, so these are real ties. 12345685 separates the rules: rounding
// to even would stop at 1.234568, rounding away gives 1.234569. A carry out of the top digit has
// to move the power too: 99999995 becomes 1.0 with power 8, not 10.0 with power 7.
TEST(ScientificFloatConversionTest, ExactTiesRoundAwayFromZeroWhateverTheDigitBefore) {
    ExpectAll({
        {"after an even digit", SF(12345685), 1.234569f, 7},
        {"after an odd digit", SF(12345675), 1.234568f, 7},
        {"negative after an odd digit", SF(-12345675), -1.234568f, 7},
        {"carries into the next power", SF(99999995), 1.0f, 8},
        {"negative carry", SF(-99999995), -1.0f, 8},
        {"after an even digit, below the tie", SF(99999985), 9.999999f, 7},
        {"large uint64", SF(std::uint64_t{12345675000000}), 1.234568f, 13},
        {"double after an odd digit", SF(1.0234375), 1.023438f, 0},
        {"negative double after an odd digit", SF(-1.0234375), -1.023438f, 0},
        {"float below one", SF(0.00048828125f), 4.882813f, -4},
        {"decimal stand-in", SF(12345675.0L), 1.234568f, 7},
    });
}

// The logarithm of 99.99999 is so close to 2 that it rounds to 2 in float. Taking that as the
// power would leave a prefix just under 1, which the constructor refuses, so the shift has to be 1
// here.
TEST(ScientificFloatConstructionTest, ValuesJustBelowAPowerOfTenNormalise) {
    const float below10 = std::nextafter(10.0f, 0.0f);
    ExpectAll({
        {"99.99999", SF(99.99999f, 0), 99.99999f / 10.0f, 1},
        {"negative", SF(-99.99999f, 3), -99.99999f / 10.0f, 4},
        {"just below 1e20", SF(std::nextafter(1e20f, 0.0f), 0), std::nextafter(1e20f, 0.0f) / 1e19f, 19},
        {"largest float below 10 stays", SF(below10, 2), below10, 2},
    });
    // Dividing by one goes through a product of 99.99999 on its way.
    for (const SF& v : {SF(below10, 0), SF(-below10, 5), SF(9.999999)}) {
        const SF q = v / SF(1);
        EXPECT_EQ(q.Power(), v.Power()) << v;
        EXPECT_NEAR(q.Prefix(), v.Prefix(), 1e-5f) << v;
        EXPECT_EQ((v * SF(10)).Power(), v.Power() + 1) << v;
    }
}

// Conversion refuses NaN and infinity. The setter does not, which is how later tests obtain a NaN
// prefix.
TEST(ScientificFloatConversionTest, NonFiniteValuesThrow) {
    EXPECT_THROW(SF{std::numeric_limits<float>::quiet_NaN()}, std::out_of_range);
    EXPECT_THROW(SF{std::numeric_limits<double>::infinity()}, std::out_of_range);
    EXPECT_THROW(SF(-std::numeric_limits<double>::infinity()), std::out_of_range);
}

// The power range is far wider than a double's, so the extremes become infinity and 0. In C++ a
// floating value outside the integer type's range has no defined conversion, so each such case has
// a fixed result: -1.5 is cut to -1 and wraps to 2^64 - 1, while -9.99E30 stops at the int64
// minimum, whose bits are 1 << 63.
TEST(ScientificFloatConversionTest, ToDoubleAndUint64AreDefinedOverTheWholeRange) {
    EXPECT_EQ(static_cast<double>(SF(1.5f, 3)), 1500.0);
    EXPECT_EQ(static_cast<double>(SF::MaxValue()), std::numeric_limits<double>::infinity());
    EXPECT_EQ(static_cast<double>(SF::MinValue()), 0.0);

    struct Case {
        const char* name;
        SF value;
        std::uint64_t expected;
    };
    SF nan;
    nan.SetPrefix(std::numeric_limits<float>::quiet_NaN());
    const std::vector<Case> cases = {
        {"truncates", SF(1.5f, 0), 1},
        {"whole", SF(1.5f, 3), 1500},
        {"negative wraps through int64", SF(-1.5f, 0), std::numeric_limits<std::uint64_t>::max()},
        {"too large saturates", SF::MaxValue(), std::numeric_limits<std::uint64_t>::max()},
        {"too negative saturates at int64 min", SF(-9.99f, 30), std::uint64_t{1} << 63},
        {"NaN gives 0", nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint64_t>(c.value), c.expected) << c.name;
}

// The prefix is written in plain decimals, so the E before the power is the only one in the text
// and a parser can split there. The power always carries its sign.
TEST(ScientificFloatTextTest, ToStringWritesPrefixThenSignedPower) {
    SF unnormalised;
    unnormalised.SetPrefix(1e20f);  // would be "1e+20" in exponent form, which no longer reads back
    SF tiny;
    tiny.SetPrefix(1e-7f);
    struct Case {
        SF value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {SF(1.5f, 3), "1.5E+3"},
        {SF(2.5f, -4), "2.5E-4"},
        {SF(), "0E+0"},
        {SF(-9.99999f, kIntMax), "-9.99999E+2147483647"},
        {SF::MinValue(), "9.99999E-2147483648"},
        {unnormalised, "100000002004087734272E+0"},
        {tiny, "0.0000001E+0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
}

// Both names refer to one instance, so a change made through b is seen in a and reaches a's
// subscribers.
TEST(ScientificFloatReferenceTest, CopiesShareTheInstanceAndSettersRaiseOnlyOnChange) {
    SF a(1.5f, 3);
    SF b = a;
    EXPECT_TRUE(SameInstance(a, b));
    EXPECT_FALSE(SameInstance(a, SF(1.5f, 3)));

    int raised = 0;
    a.PropertyChanged().Subscribe([&] { ++raised; });
    b.SetPrefix(25.0f);  // stored as given, not normalised
    EXPECT_TRUE(HasParts(a, 25.0f, 3));
    b.SetPrefix(25.0f);
    b.SetPower(3);
    // Three setter calls, one event: the second prefix and the power 3 were already stored.
    EXPECT_EQ(raised, 1);
    b.SetPower(-2);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(a.Power(), -2);

    SF moved = std::move(b);  // a copy: handles never turn null behind the caller's back
    EXPECT_FALSE(b.IsNull());
    EXPECT_TRUE(SameInstance(moved, a));
}

// Each call has to build a new instance. If one were shared, the SetPower(0) below would change
// the maximum for the whole program.
TEST(ScientificFloatReferenceTest, ConstantsAreFreshInstances) {
    EXPECT_TRUE(HasParts(SF::MaxValue(), 9.99999f, kIntMax));
    EXPECT_TRUE(HasParts(SF::MinValue(), 9.99999f, kIntMin));
    SF max = SF::MaxValue();
    max.SetPower(0);
    EXPECT_EQ(SF::MaxValue().Power(), kIntMax);
    EXPECT_FALSE(SameInstance(SF::Zero(), SF::Zero()));
}

// Forty powers apart, the smaller operand is beyond the digits a float holds, so the larger handle
// itself comes back. A caller that then sets a part of the sum changes that operand as well. Zero
// has power 0 and so counts as larger than 5E-40, and the sum is zero.
TEST(ScientificFloatAdditionTest, FarApartPowersReturnTheLargerOperandItself) {
    SF big(5.0f, 40);
    SF three(3);
    EXPECT_TRUE(SameInstance(big + three, big));
    EXPECT_TRUE(SameInstance(three + big, big));
    SF zero;
    SF small(5.0f, -40);
    EXPECT_TRUE(SameInstance(small + zero, zero)) << "zero orders above every negative power";
}

// Prefixes are brought to one power before adding: 5E2 becomes 0.5E3, and 1 + 0.5 gives 1.5E3. The
// sum is then normalised in either direction, 16.5 to 1.65E1 and 0.5 to 5E-1.
TEST(ScientificFloatAdditionTest, AlignsPowersAndRenormalises) {
    ExpectAll({
        {"9.5 + 7", SF(9.5f, 0) + SF(7), 1.65f, 1},
        {"different powers", SF(1.0f, 3) + SF(5.0f, 2), 1.5f, 3},
        {"cancels to zero", SF(4) + SF(-4), 0.0f, 0},
        {"negative result", SF(2) + SF(-9), -7.0f, 0},
        {"result below one", SF(1.5f, 0) + SF(-1.0f, 0), 5.0f, -1},
    });
}

// When the dominant operand is on the right, its sign must flip. That needs a new instance, since
// flipping in place would change the caller's big.
TEST(ScientificFloatSubtractionTest, FarApartPowersKeepOrNegateTheDominantOperand) {
    SF big(5.0f, 40);
    SF three(3);
    EXPECT_TRUE(SameInstance(big - three, big));
    SF negated = three - big;
    EXPECT_TRUE(HasParts(negated, -5.0f, 40));
    EXPECT_FALSE(SameInstance(negated, big));
    ExpectAll({
        {"10 - 8", SF(10) - SF(8), 2.0f, 0},
        {"7 - 9", SF(7) - SF(9), -2.0f, 0},
        {"equal", SF(1.5f, 3) - SF(1.5f, 3), 0.0f, 0},
        {"borrows a power", SF(1.0f, 1) - SF(1.0f, 0), 9.0f, 0},
    });
}

// 2E5 times 5E-3 gives prefix 10 and power 2, normalised to 1E3. Nothing stops the power at its
// limit: adding 1 to 2147483647 wraps to the smallest power.
TEST(ScientificFloatMultiplicationTest, MultipliesPrefixesAndAddsPowers) {
    ExpectAll({
        {"3 x 4", SF(3) * SF(4), 1.2f, 1},
        {"powers add", SF(2.0f, 5) * SF(5.0f, -3), 1.0f, 3},
        {"zero", SF(0) * SF(7.0f, 9), 0.0f, 0},
        {"sign", SF(-2) * SF(3), -6.0f, 0},
        {"power overflow wraps like 32-bit addition", SF::MaxValue() * SF(10), 9.99999f, kIntMin},
    });
}

TEST(ScientificFloatDivisionTest, DividesThroughTheReciprocalPrefix) {
    ExpectAll({
        {"2 / 4", SF(2) / SF(4), 5.0f, -1},
        {"9 / 3", SF(9) / SF(3), 3.0f, 0},
        {"0 / 4", SF(0) / SF(4), 0.0f, 0},
        {"top power by a negative power", SF(1.0f, kIntMax) / SF(5.0f, -3), 2.0f, kIntMax - 1},
        {"by the smallest power wraps", SF(1) / SF(1.0f, kIntMin), 1.0f, kIntMin},
    });
    // Callers may catch either type, so DivideByZeroException has to remain a std::domain_error.
    EXPECT_THROW(SF(4) / SF(0), DivideByZeroException);
    EXPECT_THROW(SF(4) / SF(0), std::domain_error);
}

// The remainder is what is left after taking away the truncated quotient times the divisor. For
// 100 % 7 the quotient is about 1.428E1: cutting the prefix alone would give 10 and leave 30,
// while cutting at its power gives 14 and leaves 100 - 98 = 2. That case allows a small error
// because the division is rounded.
TEST(ScientificFloatRemainderTest, SmallQuotientsGiveTheArithmeticRemainder) {
    ExpectAll({
        {"7 % 3", SF(7) % SF(3), 1.0f, 0},
        {"10 % 4", SF(10) % SF(4), 2.0f, 0},
        {"2 % 5", SF(2) % SF(5), 2.0f, 0},
        {"9 % 3", SF(9) % SF(3), 0.0f, 0},
    });
    // Quotients of 10 and more are truncated at their own power, not just through the prefix.
    EXPECT_NEAR(static_cast<double>(SF(100) % SF(7)), 2.0, 1e-4);
    EXPECT_THROW(SF(1) % SF(0), DivideByZeroException);
}

// The sign does not come into the comparison of powers, so -5E3 orders above 5E2, and zero, with
// power 0, orders above 5E-1. Prefixes decide only when the powers are equal.
TEST(ScientificFloatOrderTest, ComparesByPowerFirstThenPrefix) {
    struct Case {
        const char* name;
        SF a;
        SF b;
        bool greater;
        bool less;
    };
    const std::vector<Case> cases = {
        {"larger power wins", SF(2.0f, 1), SF(9), true, false},
        {"same power, prefix", SF(2), SF(3), false, true},
        {"negative with larger power above", SF(-5.0f, 3), SF(5.0f, 2), true, false},
        {"zero above negative powers", SF(), SF(5.0f, -1), true, false},
        {"equal values", SF(3), SF(3), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a > c.b, c.greater) << c.name;
        EXPECT_EQ(c.a < c.b, c.less) << c.name;
        EXPECT_EQ(c.b > c.a, c.less) << c.name;
        // The inclusive operators must agree with equality as well as with the strict ones, so
        // they are checked against both.
        EXPECT_EQ(c.a >= c.b, c.greater || c.a == c.b) << c.name;
        EXPECT_EQ(c.a <= c.b, c.less || c.a == c.b) << c.name;
    }
}

// For equal values Max gives the second argument and Min the first, so calling both on one pair
// still yields each instance once.
TEST(ScientificFloatOrderTest, MaxAndMinReturnTheGivenInstances) {
    SF a(3), b(2), c(3);
    EXPECT_TRUE(SameInstance(SF::Max(a, b), a));
    EXPECT_TRUE(SameInstance(SF::Min(a, b), b));
    EXPECT_TRUE(SameInstance(SF::Max(a, c), c)) << "ties go to the second for Max";
    EXPECT_TRUE(SameInstance(SF::Min(a, c), a));
}

TEST(ScientificFloatEqualityTest, NullsZerosAndInstances) {
    // Setting a power on zero keeps it, unlike construction, which resets it. Equality must
    // therefore ignore the power when both prefixes are zero.
    SF zeroAtPower;
    zeroAtPower.SetPower(9);
    // A NaN differs from itself, so the same-instance row passes only if equality looks at
    // identity before the parts. Two separate instances fall through to the prefixes and are
    // unequal.
    SF nan;
    nan.SetPrefix(std::numeric_limits<float>::quiet_NaN());
    SF otherNan;
    otherNan.SetPrefix(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* name;
        SF a;
        SF b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"two nulls", SF::Null(), SF::Null(), true},       {"null and zero", SF::Null(), SF(), false},
        {"zero and null", SF(), SF::Null(), false},        {"zero prefixes at any power", zeroAtPower, SF(), true},
        {"same parts", SF(1.5f, 3), SF(1.5f, 3), true},    {"other power", SF(1.5f, 3), SF(1.5f, 4), false},
        {"other prefix", SF(1.5f, 3), SF(1.6f, 3), false}, {"same NaN instance", nan, nan, true},
        {"two NaN instances", nan, otherNan, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
    // Reading a part of a null handle throws, as the next lines show, so this comparison has to be
    // settled without touching the parts.
    EXPECT_TRUE(SF::Null() >= SF::Null());
    EXPECT_THROW((void)SF::Null().Prefix(), std::logic_error);
    EXPECT_THROW((void)(SF::Null() + SF(1)), std::logic_error);
}

}  // namespace
