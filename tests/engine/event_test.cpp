#include "engine/event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Event;

struct Listener {
    std::vector<std::string>* journal;
    std::string name;
    void On(int v) { journal->push_back(name + std::to_string(v)); }
};

TEST(EventTest, RaiseCallsTheSubscribersAsTheyWereWhenItStarted) {
    Event<int> e;
    std::vector<std::string> j;
    engine::HandlerId self = 0, victim = 0;
    self = e.Subscribe([&](int v) {
        j.push_back("self" + std::to_string(v));
        e.Unsubscribe(self);
    });
    e.Subscribe([&](int v) {
        j.push_back("killer" + std::to_string(v));
        e.Unsubscribe(victim);
        e.Subscribe([&](int w) { j.push_back("late" + std::to_string(w)); });
    });
    victim = e.Subscribe([&](int v) { j.push_back("victim" + std::to_string(v)); });
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"self1", "killer1", "victim1"}));
    j.clear();
    e.Raise(2);
    EXPECT_EQ(j, (std::vector<std::string>{"killer2", "late2"}));
}

TEST(EventTest, MemberHandlersRemoveTheLastEqualOne) {
    Event<int> e;
    std::vector<std::string> j;
    Listener a{&j, "a"}, b{&j, "b"};
    e.Subscribe(&a, &Listener::On);
    e.Subscribe(&b, &Listener::On);
    e.Subscribe(&a, &Listener::On);  // duplicate: called twice
    e.Raise(0);
    EXPECT_EQ(j, (std::vector<std::string>{"a0", "b0", "a0"}));
    j.clear();
    EXPECT_TRUE(e.Unsubscribe(&a, &Listener::On));
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"a1", "b1"})) << "the later duplicate went, the first stays";
    EXPECT_TRUE(e.Unsubscribe(&a, &Listener::On));
    EXPECT_FALSE(e.Unsubscribe(&a, &Listener::On));
    EXPECT_TRUE(e.HasSubscribers());
    EXPECT_TRUE(e.Unsubscribe(&b, &Listener::On));
    EXPECT_FALSE(e.HasSubscribers());
}

TEST(EventTest, NestedRaisesAndUnknownIdsAreHarmless) {
    Event<> e;
    int depth = 0, calls = 0;
    e.Subscribe([&] {
        ++calls;
        if (depth++ < 2) e.Raise();
    });
    e.Raise();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(e.Unsubscribe(engine::HandlerId{999}));
    Event<> empty;
    empty.Raise();
    EXPECT_FALSE(empty.HasSubscribers());
}

}  // namespace
