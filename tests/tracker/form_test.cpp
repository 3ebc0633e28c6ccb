/*
 * Feeds raw URL-encoded bodies to tracker::Form::Parse and checks both outcomes, a form whose
 * decoded fields are read back through Fields() or Find(), or no form together with an error text.
 */
#include "tracker/form.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FormTest, DecodesFieldsAndRefusesAmbiguousOrBrokenBodies) {
    struct Case {
        const char* body;
        std::map<std::string, std::string> fields;  // empty with ok=false: refused
        bool ok;
    };
    const Case cases[] = {
        {"a=1&b=two", {{"a", "1"}, {"b", "two"}}, true},
        {"k=a%2Bb+c%3D%26", {{"k", "a+b c=&"}}, true},
        {"empty=&flag", {{"empty", ""}, {"flag", ""}}, true},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}, true},
        {"", {}, true},
        {"t=%E2%82%AC", {{"t", "\xE2\x82\xAC"}}, true},
        {"a=1&a=2", {}, false},      // which one was meant?
        {"a=%4", {}, false},         // cut escape
        {"a=%zz", {}, false},        // not hex
        {"=value", {}, false},       // no name
        {"a=%C0%AF", {}, false},     // overlong UTF-8
        {"a=%ED%A0%80", {}, false},  // surrogate
        {"a=%FF", {}, false},
        {"a=%E2%82", {}, false},  // cut sequence
    };
    for (const auto& c : cases) {
        std::string error;
        auto form = tracker::Form::Parse(c.body, &error);
        EXPECT_EQ(form.has_value(), c.ok) << c.body;
        if (form) {
            EXPECT_EQ(form->Fields(), c.fields) << c.body;
        } else {
            // A refusal has to leave a reason. The string is new in each round, so text from an
            // earlier case cannot satisfy this check.
            EXPECT_FALSE(error.empty()) << c.body;
        }
    }
}

TEST(FormTest, NulBytesStayInsideTheirValue) {
    auto form = tracker::Form::Parse("a=x%00y&b=1", nullptr);
    ASSERT_TRUE(form);
    // The explicit length 3 keeps the byte after the NUL; built from a plain C string, the
    // expected value would end at "x".
    EXPECT_EQ(*form->Find("a"), std::string("x\0y", 3));
    EXPECT_EQ(*form->Find("b"), "1");
}

}  // namespace
