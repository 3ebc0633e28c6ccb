/*
 * Checks reading JSON text into JsonValue, writing it back, and the looser display form of
 * TextForm. Integers and doubles are separate kinds of value throughout: the literal's spelling
 * decides the kind on reading, and Serialize writes doubles so that they read back as doubles.
 * Unusable text gives an empty optional, which differs from a JSON null.
 */
#include "runtime/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using VantorUtilities::Json;
using VantorUtilities::JsonDictionary;
using VantorUtilities::JsonList;
using VantorUtilities::JsonValue;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A double that equals the integer with the same value is still a different value here.
::testing::AssertionResult SameValue(const std::optional<JsonValue>& got, const std::optional<JsonValue>& expected) {
    // The failure message uses Serialize because it keeps the two number kinds apart: the integer
    // 3 prints as 3, the double as 3.0.
    if (got == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << (got ? Json::Serialize(*got) : "nothing") << ", expected "
                                         << (expected ? Json::Serialize(*expected) : "nothing");
}

TEST(JsonTest, DeserializeValues) {
    struct Case {
        const char* text;
        std::optional<JsonValue> expected;
    };
    // A literal without "." that is not whole or does not fit 64 bits gives 0, not a failure:
    // 25e-1 is 2.5 and becomes 0, and 9223372036854775808 is one above the maximum and becomes 0
    // too. In the raw string literals the escapes reach the parser undecoded.
    const Case cases[] = {
        {R"({"b":1,"a":[true,false,null],"c":"x\u00e9\n"})",
         JsonDictionary{{"b", 1}, {"a", JsonList{true, false, nullptr}}, {"c", "x\xc3\xa9\n"}}},
        {R"({"k":1,"j":2,"k":3})", JsonDictionary{{"k", 3}, {"j", 2}}},
        {" null ", JsonValue()},
        {"[]", JsonList{}},
        {"{}", JsonDictionary{}},
        // Numbers follow their literal: "." makes a double, anything else a 64-bit integer.
        {"-7", -7},
        {"1.5", 1.5},
        {"2.0", 2.0},
        {"1.0e2", 100.0},
        {"1e5", 100000},
        {"1E+2", 100},
        {"100e-2", 1},
        {"-0", 0},
        {"25e-1", 0},
        {"1e-999", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", 0},
        {"-9223372036854775808", kMin},
        {"-9223372036854775808e0", kMin},
        {"-9223372036854775809", 0},
        {"99999999999999999999", 0},
        // Malformed.
        {"", std::nullopt},
        {"{", std::nullopt},
        {"[1,]", std::nullopt},
        {"tru", std::nullopt},
        {R"({"a":1} x)", std::nullopt},
        {"\"\xff\"", std::nullopt},
        {"NaN", std::nullopt},
        {"'a'", std::nullopt},
        {"1e999", std::nullopt},  // beyond any double: the parser refuses the text
    };
    for (const Case& c : cases) EXPECT_TRUE(SameValue(Json::Deserialize(c.text), c.expected)) << c.text;
}

TEST(JsonTest, AbsentTextGivesNothing) {
    EXPECT_FALSE(Json::Deserialize(std::nullopt).has_value());
    EXPECT_FALSE(Json::Deserialize(static_cast<const char*>(nullptr)).has_value());
}

// The last value wins but the member stays where its key first appeared, so k3 holds -1 at index 3
// and is not appended after k39.
TEST(JsonTest, RepeatedKeyInALargeObjectKeepsItsFirstPlace) {
    std::string text = "{";
    JsonDictionary expected;
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected.emplace_back("k" + std::to_string(i), i == 3 ? -1 : i);
    }
    text += R"("k3":-1})";
    EXPECT_TRUE(SameValue(Json::Deserialize(text), JsonValue(expected)));
}

// The limit is inclusive: exactly MaxDepth open brackets are accepted, one more is refused. A
// depth of 3 builds "[[[]]]".
TEST(JsonTest, NestingDeeperThanTheLimitIsRefused) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(Json::Deserialize(nested(Json::MaxDepth)).has_value());
    EXPECT_FALSE(Json::Deserialize(nested(Json::MaxDepth + 1)).has_value());
}

// A bare value is shown as plain text: strings without quotes, 3.0 as "3", booleans capitalised,
// null as an empty string. Inside a list or dictionary the ordinary JSON spelling applies, hence
// true and null in lower case.
TEST(JsonTest, TextForm) {
    struct Case {
        JsonValue value;
        const char* expected;
    };
    const Case cases[] = {
        {"say \"hi\"", "say \"hi\""},
        {-12, "-12"},
        {kMin, "-9223372036854775808"},
        {0.1, "0.1"},
        {3.0, "3"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {true, "True"},
        {false, "False"},
        {nullptr, ""},
        {JsonList{1, "a", 2.5, nullptr}, R"([1,"a",2.5,null])"},
        {JsonDictionary{{"z", true}, {"a", JsonDictionary{}}}, R"({"z":true,"a":{}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(Json::TextForm(c.value), c.expected) << c.expected;
}

TEST(JsonTest, SerializeReadsBackAsTheSameValue) {
    const JsonValue value = JsonDictionary{
        {"int", kMax},
        {"whole double", 3.0},
        {"big double", 1e20},
        {"small double", 1.5e-7},
        {"text", "tab\t\"quote\" \xe2\x9c\x93"},
        {"list", JsonList{nullptr, false, JsonList{}}},
    };
    const std::string text = Json::Serialize(value);
    // The "." in 1.0e+20 is essential: written as 1e+20 it would read back as an integer too large
    // for 64 bits, and so as 0. The check mark's bytes sit in an ordinary literal because raw
    // literals do not process \x escapes.
    EXPECT_EQ(text, R"({"int":9223372036854775807,"whole double":3.0,"big double":1.0e+20,"small double":1.5e-07,)"
                    R"("text":"tab\t\"quote\" )"
                    "\xe2\x9c\x93"
                    R"(","list":[null,false,[]]})");
    EXPECT_TRUE(SameValue(Json::Deserialize(text), value));
}

}  // namespace
