// The stat kinds on their own: clamping, dirty flags, type checks, and the list stat's text.
#include "game/flow/stats.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "flow_fixture.hpp"

namespace {

using namespace ZelStats;
using flow_testing::RaiseCounter;
using Strings = std::vector<std::string>;

// Upper limit for the cases that are about the lower one; no 32-bit value can exceed it.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Returns a copy, so a comparison works on a plain vector and does not follow later changes to the
// list.
Strings Items(const ObservableList<std::string>& list) { return list.Items(); }

// Runs one Set on a fresh stat and checks that its four signs of a change agree: the return value,
// the stored value, the dirty flag and the number of raises. V is deduced from the arguments and
// has to be the stat's own value type, because Set and Get throw on another one instead of
// converting.
template <class S, class V>
void CheckSet(std::unique_ptr<S> stat, V value, V expected, bool changes) {
    // Attached after construction, so only raises that come from Set are counted.
    RaiseCounter changed(stat->Changed);
    EXPECT_EQ(stat->Set(value), changes);
    EXPECT_EQ(stat->template Get<V>(), expected);
    EXPECT_EQ(stat->IsDirty(), changes);
    EXPECT_EQ(changed.count, changes ? 1 : 0);
}

// Set clamps first and compares afterwards, so a value outside the range counts as a change only
// when its clamped form differs from the stored one.
TEST(StatsTest, SetClampsComparesAndRaisesChangedOncePerEffectiveSet) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // IntStat takes minimum, maximum and an optional start value; without the third it starts at
    // the minimum. With minimum 3, a set to 1 clamps to 3, equals the stored 3 and changes
    // nothing. The constructor itself does not clamp: a stat loaded as 0 with minimum 1 keeps its
    // 0, so setting 0 gives 1 and is a real change.
    const std::vector<Case> cases = {
        {"followers at 3 set to 1", [] { CheckSet(std::make_unique<IntStat>(3, kIntMax), 1, 3, false); }},
        {"coins 100 set to -50", [] { CheckSet(std::make_unique<IntStat>(0, kIntMax, 100), -50, 0, true); }},
        {"coins 0 set to -50", [] { CheckSet(std::make_unique<IntStat>(0, kIntMax), -50, 0, false); }},
        {"same value", [] { CheckSet(std::make_unique<IntStat>(1, 10, 5), 5, 5, false); }},
        {"above max", [] { CheckSet(std::make_unique<IntStat>(1, 10, 5), 11, 10, true); }},
        {"loaded below min, set to itself", [] { CheckSet(std::make_unique<IntStat>(1, kIntMax, 0), 0, 1, true); }},
        {"float above max", [] { CheckSet(std::make_unique<FloatStat>(0.f, 1.f, .5f), 2.f, 1.f, true); }},
        {"long below min",
         [] {
             // The braces make V a 64-bit integer; a bare -1 would be deduced as int, which is not
             // what a LongStat holds.
             CheckSet(std::make_unique<LongStat>(0, 1'000'000'000'000, 5), std::int64_t{-1}, std::int64_t{0}, true);
         }},
        {"long above max",
         [] {
             // Both numbers lie far above the 32-bit limit of about 2.1 billion, so a cut to 32
             // bits on the way would show up here.
             CheckSet(std::make_unique<LongStat>(0, 1'000'000'000'000, 5), std::int64_t{2'000'000'000'000},
                      std::int64_t{1'000'000'000'000}, true);
         }},
        {"date before the calendar", [] { CheckSet(std::make_unique<DateStat>(), DateTime{-5}, DateTime{0}, false); }},
        {"date", [] { CheckSet(std::make_unique<DateStat>(), DateTime{42}, DateTime{42}, true); }},
        {"bool", [] { CheckSet(std::make_unique<BoolStat>(false), true, true, true); }},
        {"bool same", [] { CheckSet(std::make_unique<BoolStat>(true), true, true, false); }},
        {"text", [] { CheckSet(std::make_unique<StringStat>("a"), std::string("b"), std::string("b"), true); }},
        {"text same", [] { CheckSet(std::make_unique<StringStat>("a"), std::string("a"), std::string("a"), false); }},
    };
    for (const auto& c : cases) {
        // The expectations sit in the shared CheckSet, so without the trace a failure would not
        // tell which case it belongs to.
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// The flag is not symmetrical: setting it raises Changed, clearing it is silent. A save can
// therefore clear it without waking the listeners.
TEST(StatsTest, ClearingTheDirtyFlagRaisesNothing) {
    IntStat stat(0, 10);
    RaiseCounter changed(stat.Changed);
    stat.SetIsDirty(true);
    stat.SetIsDirty(false);
    EXPECT_EQ(changed.count, 1);
    EXPECT_FALSE(stat.IsDirty());
}

// A call with the wrong type has to fail before it touches anything: value, list, text, dirty flag
// and listeners all stay as they were.
TEST(StatsTest, WrongTypesThrowInvalidCastAndChangeNothing) {
    IntStat level(1, kIntMax, 4);
    BoolStat vibration(true);
    StringStat name("ada");
    ListStat<std::string> inventory(R"({"_list":["a"]})");
    // The address is kept to tell later that the list is still the same object, not an equal
    // replacement.
    const ObservableList<std::string>* list = &inventory.List();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Numbers are not converted even when the value would fit, as with the 64-bit 5 on an IntStat.
    // A ListStat is uneven by design of its interface: Get hands out the list, but Set takes text
    // and refuses a list.
    const std::vector<Case> cases = {
        {"Get<float> on IntStat", [&] { level.Get<float>(); }},
        {"Set<float> on IntStat", [&] { level.Set(5.f); }},
        {"Set<long> on IntStat", [&] { level.Set(std::int64_t{5}); }},
        {"Set<double> on IntStat", [&] { level.Set(5.0); }},
        {"Get<list> on IntStat", [&] { level.Get<ObservableList<std::string>>(); }},
        {"Set<int> on BoolStat", [&] { vibration.Set(0); }},
        {"Get<list> on StringStat", [&] { name.Get<ObservableList<std::string>>(); }},
        {"Set<int> on ListStat", [&] { inventory.Set(5); }},
        {"Get<text> on ListStat", [&] { inventory.Get<std::string>(); }},
        {"Get<list of int> on ListStat", [&] { inventory.Get<ObservableList<int>>(); }},
        {"Set<list> on ListStat", [&] { inventory.Set(ObservableList<std::string>()); }},
    };
    // The counters are held by pointer so that each stays at its address while the vector grows.
    std::vector<std::unique_ptr<RaiseCounter>> counters;
    for (BaseStat* s : std::initializer_list<BaseStat*>{&level, &vibration, &name, &inventory})
        counters.push_back(std::make_unique<RaiseCounter>(s->Changed));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), InvalidCastException);
    }
    EXPECT_EQ(level.Current, 4);
    EXPECT_TRUE(vibration.Current);
    EXPECT_EQ(name.Current, "ada");
    // Compares addresses; the item check below would also pass for a new list with the same
    // content.
    EXPECT_EQ(&inventory.Get<ObservableList<std::string>>(), list);
    EXPECT_EQ(Items(*list), Strings{"a"});
    EXPECT_EQ(inventory.Current, R"({"_list":["a"]})");
    for (BaseStat* s : std::initializer_list<BaseStat*>{&level, &vibration, &name, &inventory})
        EXPECT_FALSE(s->IsDirty());
    for (const auto& counter : counters) EXPECT_EQ(counter->count, 0);

    // The table has already shown that this call throws. Here it is caught as std::bad_cast, so
    // callers can use the standard base class, and the message must name both the held type
    // (System.Int32) and the requested one (System.Single).
    try {
        level.Get<float>();
    } catch (const std::bad_cast& e) {
        EXPECT_NE(std::string(e.what()).find("System.Int32"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("System.Single"), std::string::npos) << e.what();
    }
}

// The constructor is lenient: it accepts the wrapped form, a bare array and empty text, and turns
// anything else into an empty list with one error line instead of an exception.
TEST(StatsTest, ListTextThroughTheConstructor) {
    struct Case {
        std::string text;
        Strings items;
        std::string current;
        bool reportsError;
    };
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The current column is the text after construction, written anew from the items, so spaces
    // vanish and a bare array gains its wrapper. One item of the wrong type, such as the number 1,
    // discards the whole list. The 300 open brackets check that deep nesting is reported like
    // other bad text.
    const std::vector<Case> cases = {
        {"", {}, R"({"_list":[]})", false},
        {R"({"_list":[]})", {}, R"({"_list":[]})", false},
        {R"({"_list":[")" + id + R"("]})", {id}, R"({"_list":[")" + id + R"("]})", false},
        {R"( { "_list" : [ "a" , "b" ] } )", {"a", "b"}, R"({"_list":["a","b"]})", false},
        {R"(["a","b"])", {"a", "b"}, R"({"_list":["a","b"]})", false},  // older bare-array form
        {"[]", {}, R"({"_list":[]})", false},
        {"not json", {}, R"({"_list":[]})", true},
        {std::string(300, '['), {}, R"({"_list":[]})", true},
        {"[", {}, R"({"_list":[]})", true},
        {R"({"_list":[1]})", {}, R"({"_list":[]})", true},
        {R"({"_list":"a"})", {}, R"({"_list":[]})", true},
        {R"({"other":1})", {}, R"({"_list":[]})", true},  // wrapped: "_list" holds an object
        {R"({"_list":["a"]} trailing)", {}, R"({"_list":[]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Capture has to start before the stat is built, since the text is read and reported
        // inside the constructor.
        auto log = engine::Log::Capture();
        ListStat<std::string> stat(c.text);
        EXPECT_EQ(Items(stat.List()), c.items);
        EXPECT_EQ(stat.Current, c.current);
        // Rewriting the text into its standard form does not count as a change to be saved.
        EXPECT_FALSE(stat.IsDirty());
        EXPECT_EQ(flow_testing::LinesOn(*log, engine::LogChannel::Error), c.reportsError ? 1u : 0u);
        engine::Log::ClearSinks();
    }
}

TEST(StatsTest, UnreadableTextIsReportedWithAShortExcerpt) {
    auto log = engine::Log::Capture();
    ListStat<std::string> plain("not json");
    ListStat<std::string> longText(std::string(300, 'x'));
    // Fatal on purpose, because the next lines index both entries and would read past the end of a
    // shorter log.
    ASSERT_EQ(log->Lines().size(), 2u);
    EXPECT_EQ(log->Lines()[0].text, "[ListStat] Unreadable list text, starting with an empty list: not json");
    // The excerpt stops after 120 characters and gains three dots; the eight characters of the
    // first text appear whole and without them.
    EXPECT_EQ(log->Lines()[1].text,
              "[ListStat] Unreadable list text, starting with an empty list: " + std::string(120, 'x') + "...");
    engine::Log::ClearSinks();
}

// Unlike the constructor, Reconstruct keeps readable text exactly as it was, does not wrap a bare
// array and reads an object without "_list" as an empty list. It replaces the content without
// raising Changed or setting the dirty flag.
TEST(StatsTest, ReconstructReadsTheTextUnchangedIntoAFreshListItListensTo) {
    struct Case {
        std::string text;
        Strings items;
        std::string current;
        bool reportsError;
    };
    const std::vector<Case> cases = {
        {R"({"_list":["a"]})", {"a"}, R"({"_list":["a"]})", false},
        {R"({ "_list" : ["a"] })", {"a"}, R"({ "_list" : ["a"] })", false},  // kept as read
        {R"(["a"])", {}, R"({"_list":[]})", true},                           // no bare-array wrapping here
        {"", {}, R"({"_list":[]})", false},
        {"{}", {}, "{}", false},
        {"garbage", {}, R"({"_list":[]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto log = engine::Log::Capture();
        // Starts with an item of its own, so anything left over from before Reconstruct would show
        // in the item check.
        ListStat<std::string> stat(R"({"_list":["old"]})");
        RaiseCounter changed(stat.Changed);
        stat.Reconstruct(c.text);
        EXPECT_EQ(Items(stat.List()), c.items);
        EXPECT_EQ(stat.Current, c.current);
        EXPECT_FALSE(stat.IsDirty());
        EXPECT_EQ(changed.count, 0);
        EXPECT_EQ(flow_testing::LinesOn(*log, engine::LogChannel::Error), c.reportsError ? 1u : 0u);

        // A change to the new list must reach the stat. A count of exactly 1 also rules out that
        // the stat listens twice.
        stat.List().Add("new");
        EXPECT_EQ(changed.count, 1);
        EXPECT_TRUE(stat.IsDirty());
        Strings after = c.items;
        after.push_back("new");
        // The first change ends the kept spacing: the text with blanks around "_list" becomes
        // {"_list":["a","new"]}.
        EXPECT_EQ(stat.Current, ListStat<std::string>::ToJson(ObservableList<std::string>(after)));
        engine::Log::ClearSinks();
    }
}

TEST(StatsTest, SettingListTextRefillsTheSameListWithOneChange) {
    ListStat<std::string> stat(R"({"_list":["a"]})");
    // Taken before the Set calls, because code that holds this reference must still see the new
    // items afterwards.
    ObservableList<std::string>& list = stat.List();
    RaiseCounter statChanged(stat.Changed);
    RaiseCounter listChanged(list.Changed);

    EXPECT_TRUE(stat.Set(R"({"_list":["b","c"]})"));
    EXPECT_EQ(&stat.List(), &list);
    EXPECT_EQ(Items(list), (Strings{"b", "c"}));
    EXPECT_EQ(stat.Current, R"({"_list":["b","c"]})");
    EXPECT_TRUE(stat.IsDirty());
    EXPECT_EQ(statChanged.count, 1);
    // Two new items replace the old one with a single raise; clearing and then adding them one by
    // one would give three.
    EXPECT_EQ(listChanged.count, 1);

    EXPECT_FALSE(stat.Set(std::string(R"({"_list":["b","c"]})")));
    EXPECT_EQ(statChanged.count, 1);

    // Set is stricter than the constructor and Reconstruct: unreadable text throws, and the old
    // items and text survive.
    EXPECT_THROW(stat.Set("not a list"), std::invalid_argument);
    EXPECT_EQ(Items(list), (Strings{"b", "c"}));
    EXPECT_EQ(stat.Current, R"({"_list":["b","c"]})");
    EXPECT_EQ(statChanged.count, 1);
}

TEST(StatsTest, EveryListChangeDirtiesTheStatAndRefreshesItsText) {
    ListStat<std::string> stat;
    RaiseCounter changed(stat.Changed);
    std::string seenText;
    // Reads the text during the notification, which proves that it is rebuilt before Changed is
    // raised. A listener that saves at that moment would otherwise write the old list.
    stat.Changed.Subscribe([&] { seenText = stat.Current; });

    stat.List().Add("a");
    EXPECT_EQ(seenText, R"({"_list":["a"]})");
    // Cleared between the changes so that the later ones have to set the flag again; the clearing
    // adds nothing to the count of 3.
    stat.SetIsDirty(false);
    stat.List().Add("b");
    stat.List().Remove("a");
    EXPECT_TRUE(stat.IsDirty());
    EXPECT_EQ(changed.count, 3);
    EXPECT_EQ(stat.Current, R"({"_list":["b"]})");
}

TEST(ObservableListTest, EachChangeRaisesChangedOnce) {
    struct Case {
        const char* name;
        std::function<void(ObservableList<std::string>&)> change;
        Strings after;
        int raised;
    };
    // Each case starts from a, b, a. The repeated "a" shows that Remove takes one item only, and
    // index 3 is the first position past the end. Calls that alter nothing, whether they return
    // false or throw, raise nothing.
    const std::vector<Case> cases = {
        {"Add", [](auto& l) { l.Add("c"); }, {"a", "b", "a", "c"}, 1},
        {"Remove removes the first equal", [](auto& l) { EXPECT_TRUE(l.Remove("a")); }, {"b", "a"}, 1},
        {"Remove of an absent item", [](auto& l) { EXPECT_FALSE(l.Remove("z")); }, {"a", "b", "a"}, 0},
        {"RemoveAt", [](auto& l) { l.RemoveAt(1); }, {"a", "a"}, 1},
        {"RemoveAt out of range", [](auto& l) { EXPECT_THROW(l.RemoveAt(3), std::out_of_range); }, {"a", "b", "a"}, 0},
        {"SetItem", [](auto& l) { l.SetItem(2, "z"); }, {"a", "b", "z"}, 1},
        {"Clear", [](auto& l) { l.Clear(); }, {}, 1},
        {"Assign",
         [](auto& l) {
             l.Assign({"x", "y"});
         },
         {"x", "y"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObservableList<std::string> list(Strings{"a", "b", "a"});
        RaiseCounter changed(list.Changed);
        c.change(list);
        EXPECT_EQ(Items(list), c.after);
        EXPECT_EQ(changed.count, c.raised);
    }
}

TEST(ObservableListTest, CopiesItemsNotListenersAndCopyToChecksRoom) {
    ObservableList<std::string> original(Strings{"a", "b"});
    RaiseCounter changed(original.Changed);
    // The copy gets the items but no subscribers, so adding to it leaves the original's counter at
    // 0.
    ObservableList<std::string> copy(original);
    copy.Add("c");
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(Items(original), (Strings{"a", "b"}));
    EXPECT_TRUE(copy.Contains("c"));
    EXPECT_FALSE(original.Contains("c"));

    std::vector<std::string> room(4);
    // Three items written from index 1 fill slots 1 to 3 and leave slot 0 alone. From index 2 they
    // would need five slots, so the second call throws.
    copy.CopyTo(room, 1);
    EXPECT_EQ(room, (Strings{"", "a", "b", "c"}));
    EXPECT_THROW(copy.CopyTo(room, 2), std::out_of_range);
}

struct Model : IObservableModel {};

// A list subscribes to the models it holds and passes their PropertyChanged on as its own Changed,
// for shared and raw pointers alike. The subscription has to end with the item's removal or with
// the list.
TEST(ObservableListTest, WatchesModelItemsWhileTheyAreInTheList) {
    auto kept = std::make_shared<Model>();
    auto removed = std::make_shared<Model>();
    // Declared outside the block so that it outlives the list that points to it.
    Model raw;
    {
        ObservableList<std::shared_ptr<Model>> list;
        ObservableList<Model*> pointers;
        list.Add(kept);
        list.Add(removed);
        pointers.Add(&raw);
        // Created after the items are added, so the additions are not part of the counts below.
        RaiseCounter changed(list.Changed);
        RaiseCounter pointersChanged(pointers.Changed);

        kept->PropertyChanged.Raise();
        raw.PropertyChanged.Raise();
        EXPECT_EQ(changed.count, 1);
        EXPECT_EQ(pointersChanged.count, 1);

        list.Remove(removed);
        removed->PropertyChanged.Raise();
        EXPECT_EQ(changed.count, 2) << "only the removal itself";
    }
    // The lists are gone; raising must not reach them.
    EXPECT_FALSE(kept->PropertyChanged.HasSubscribers());
    EXPECT_FALSE(raw.PropertyChanged.HasSubscribers());
    kept->PropertyChanged.Raise();
}

// The order of the calls matters: the other listener subscribes between the two additions, so the
// order in which the two are heard reveals which of the list's watches is in use.
TEST(ObservableListTest, AModelInTheListTwiceIsWatchedUntilItsLastPlaceGoes) {
    Model model;
    std::vector<std::string> heard;
    ObservableList<Model*> list;
    list.Changed.Subscribe([&] { heard.push_back("list"); });
    list.Add(&model);
    model.PropertyChanged.Subscribe([&] { heard.push_back("other"); });
    list.Add(&model);

    // Takes away the first of two places, so the model is still in the list. Dropping the watch
    // and making a new one would put "list" after "other".
    list.Remove(&model);
    heard.clear();
    model.PropertyChanged.Raise();
    EXPECT_EQ(heard, (std::vector<std::string>{"list", "other"})) << "the watch made first stays, in its place";

    // With the last place gone the list falls silent, while the foreign subscription on the model
    // is untouched.
    list.RemoveAt(0);
    heard.clear();
    model.PropertyChanged.Raise();
    EXPECT_EQ(heard, (std::vector<std::string>{"other"}));
}

}  // namespace
