/*
 * Checks that the dictionary survives a trip through JSON as two parallel arrays, m_keys and
 * m_values. One test fills the arrays by hand and calls OnAfterDeserialize directly; the others go
 * through engine::ToJsonText and engine::FromJsonText. EntriesOf flattens a dictionary into an
 * ordered list, so a wrong order fails just as a wrong value does.
 */
#include "runtime/serializable_dictionary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/json.hpp"

namespace {

using VantorUtilities::SerializableDictionary;
using VantorUtilities::SerializableDictionaryBase;

using Entries = std::vector<std::pair<std::string, int>>;

struct Scores : SerializableDictionary<std::string, int> {};

// Values stored in another form than they live in, the way scene dictionaries keep wrapped lists.
struct TextStoredScores : SerializableDictionaryBase<std::string, int, std::string> {
protected:
    // Inverse of SetValue: the slot "-2" reads back as -2. std::stoi throws when the text has no
    // leading number.
    int GetValue(const std::vector<std::string>& storage, std::size_t i) const override {
        return std::stoi(storage[i]);
    }
    // Writes into an existing slot, so storage must already hold more than i elements.
    void SetValue(std::vector<std::string>& storage, std::size_t i, const int& value) const override {
        storage[i] = std::to_string(value);
    }
};

template <class D>
Entries EntriesOf(const D& dict) {
    Entries out;
    for (const auto& [key, value] : dict) out.emplace_back(key, value);
    return out;
}

TEST(SerializableDictionaryTest, RebuildAfterLoading) {
    struct Case {
        const char* name;
        // nullopt stands for an array that was not there at all.
        std::optional<std::vector<std::string>> keys;
        std::optional<std::vector<int>> values;
        Entries expected;
        bool arraysDropped;
    };
    const Entries before = {{"old", 9}};
    // In the first row a=1 and b=2 go in, then the second "a" replaces the value but keeps its
    // place, giving a=3, b=2. The last three rows have no matching pair of arrays, so the old
    // entry must stay.
    const Case cases[] = {
        {"later key wins, first place kept", {{"a", "b", "a"}}, {{1, 2, 3}}, {{"a", 3}, {"b", 2}}, true},
        {"empty arrays empty the dictionary", {{}}, {{}}, {}, true},
        {"more keys than values", {{"a", "b", "c"}}, {{1, 2}}, before, false},
        {"keys missing", std::nullopt, {{1}}, before, false},
        {"values missing", {{"a"}}, std::nullopt, before, false},
    };
    for (const Case& c : cases) {
        Scores dict;
        // An earlier entry tells a rebuild, which drops it, from a refusal, which leaves it.
        dict["old"] = 9;
        dict.m_keys = c.keys;
        dict.m_values = c.values;
        dict.OnAfterDeserialize();
        EXPECT_EQ(EntriesOf(dict), c.expected) << c.name;
        EXPECT_EQ(!dict.m_keys.has_value() && !dict.m_values.has_value(), c.arraysDropped) << c.name;
        // After a refusal both arrays must still hold exactly what was put in.
        if (!c.arraysDropped) {
            EXPECT_EQ(dict.m_keys, c.keys) << c.name;
            EXPECT_EQ(dict.m_values, c.values) << c.name;
        }
    }
}

TEST(SerializableDictionaryTest, StoredAsParallelArraysInEnumerationOrder) {
    Scores dict;
    dict.Add("zoe", 1);
    dict.Add("adam", 2);
    dict.Add("mia", 3);
    dict.Remove("adam");
    dict["adam"] = 4;  // back in, now last
    dict["zoe"] = 5;   // overwritten in place

    const std::string text = engine::ToJsonText(dict);
    EXPECT_EQ(text, R"({"m_keys":["zoe","mia","adam"],"m_values":[5,3,4]})");

    auto loaded = engine::FromJsonText<Scores>(text);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(EntriesOf(*loaded), (Entries{{"zoe", 5}, {"mia", 3}, {"adam", 4}}));
    EXPECT_FALSE(loaded->m_keys.has_value()) << "the stored form is dropped after the rebuild";
    EXPECT_FALSE(loaded->m_values.has_value());
}

TEST(SerializableDictionaryTest, ValuesGoThroughTheStorageForm) {
    TextStoredScores dict;
    dict["a"] = 7;
    dict["b"] = -2;
    const std::string text = engine::ToJsonText(dict);
    EXPECT_EQ(text, R"({"m_keys":["a","b"],"m_values":["7","-2"]})");

    auto loaded = engine::FromJsonText<TextStoredScores>(text);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(EntriesOf(*loaded), (Entries{{"a", 7}, {"b", -2}}));
}

TEST(SerializableDictionaryTest, UnreadableStoredFormFailsTheRead) {
    // The lengths match here, but "x" is no int; the second text has an array at its root instead
    // of an object.
    EXPECT_FALSE(engine::FromJsonText<Scores>(R"({"m_keys":["a"],"m_values":["x"]})").has_value());
    EXPECT_FALSE(engine::FromJsonText<Scores>(R"([1,2])").has_value());
}

}  // namespace
