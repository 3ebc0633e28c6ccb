/*
 * Checks how structs registered with HV_JSON_RECORD turn into JSON text and back. ToJsonText
 * writes a record as compact text, and FromJsonText gives an optional that is empty when the text
 * does not fit the record. Session holds a vector and a nested Clip, so one value covers strings,
 * numbers, bools, arrays and sub-records. The last test goes through ParseJson and DumpJson with
 * no record involved.
 */
#include "engine/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::FromJsonText;
using engine::ToJsonText;

struct Clip {
    std::string sound = "rain";
    float volume = 0.75f;
    bool operator==(const Clip&) const = default;
};
HV_JSON_RECORD(Clip, sound, volume)

// Fields declared out of alphabetical order so a sorted object would show up in the text.
struct Session {
    std::string title = "untitled";
    int viewers = 7;
    bool live = true;
    std::vector<int> taps;
    Clip clip;
    bool operator==(const Session&) const = default;
};
HV_JSON_RECORD(Session, title, viewers, live, taps, clip)

TEST(JsonRecordTest, WritesFieldsInDeclarationOrderWithoutSpaces) {
    // 0.5f is exact in binary, so the expected text can say 0.5 with no trailing float digits.
    Session s{"calm", 12, false, {3, 1}, {"brush", 0.5f}};
    EXPECT_EQ(ToJsonText(s),
              R"({"title":"calm","viewers":12,"live":false,"taps":[3,1],"clip":{"sound":"brush","volume":0.5}})");
}

TEST(JsonRecordTest, RoundTripsThroughText) {
    Session s{"crinkle \"paper\"\n", -4, true, {9, 0, -2}, {"tap", 0.25f}};
    EXPECT_EQ(FromJsonText<Session>(ToJsonText(s)), s);
}

TEST(JsonRecordTest, MissingFieldsKeepTheirDefaultsAndUnknownFieldsAreIgnored) {
    auto s = FromJsonText<Session>(R"({"viewers":3,"clip":{"sound":"foam"},"extra":[1]})");
    ASSERT_TRUE(s.has_value());
    Session expected;
    expected.viewers = 3;
    expected.clip.sound = "foam";
    EXPECT_EQ(*s, expected);  // title, live and clip.volume are the declared defaults, not zero
}

TEST(JsonRecordTest, MalformedTextOrWrongTypesGiveNothing) {
    const char* cases[] = {
        "",
        "{",
        R"({"viewers":1,})",
        R"({"viewers":1} trailing)",
        "{\"title\":\"\xff\"}",  // invalid UTF-8 inside a string
        R"({"viewers":"five"})",
        R"({"title":null})",
        R"({"taps":[1,"x"]})",
        R"({"clip":3})",
        "[1,2]",
        "42",
        "null",
    };
    for (const char* text : cases) {
        // An optional equals nullopt only when it is empty, so a half-filled Session would fail
        // here too.
        EXPECT_EQ(FromJsonText<Session>(text), std::nullopt) << text;
    }
}

TEST(JsonRecordTest, InvalidUtf8IsReplacedWhenWritten) {
    Session s;
    s.title = "ab\xff\xfe";
    std::string text;
    ASSERT_NO_THROW(text = ToJsonText(s));
    // Each of the two bad bytes becomes its own U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_NE(text.find("\"ab\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << text;
    EXPECT_TRUE(FromJsonText<Session>(text).has_value());
}

TEST(JsonTest, ParsedDocumentsKeepTheirKeyOrder) {
    // Sorting would swap the keys at both levels, so the outer and the nested object are each
    // checked.
    auto json = engine::ParseJson(R"( {"zeta": 1, "alpha": {"b": 2, "a": 3}} )");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(engine::DumpJson(*json), R"({"zeta":1,"alpha":{"b":2,"a":3}})");
    EXPECT_FALSE(engine::ParseJson("{\"a\":").has_value());
}

}  // namespace
