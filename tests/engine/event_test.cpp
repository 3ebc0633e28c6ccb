/*
 * Drives engine::Event through raises, removals and moves, and checks who was called, in what
 * order and with which value. Handlers append a name and the raised number to a shared journal, so
 * one vector comparison covers all three. Removal is tried by id, by object and method, by object
 * alone, and through owning handles that remove their handler when they go. The last part needs a
 * running application, because it follows handlers whose engine object dies while still
 * subscribed.
 */
#include "engine/event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using engine::Event;

// Two methods with one signature let the tests tell a match on the object alone from a match on
// object and method. The journal is borrowed and must outlive every raise; Other adds an
// apostrophe so its entries can't pass for those of On.
struct Listener {
    std::vector<std::string>* journal;
    std::string name;
    void On(int v) { journal->push_back(name + std::to_string(v)); }
    void Other(int v) { journal->push_back(name + "'" + std::to_string(v)); }
};

// An engine object that listens and is destroyed without unsubscribing.
struct ListeningComponent : engine::Component {
    // Null until the test sets it; On dereferences it unchecked, so set it before the first raise.
    std::vector<std::string>* journal = nullptr;
    void On(int v) { journal->push_back("c" + std::to_string(v)); }
};

TEST(EventTest, RaiseCallsTheSubscribersAsTheyWereWhenItStarted) {
    Event<int> e;
    std::vector<std::string> j;
    // Declared before the handlers because these capture them by reference: an id exists only once
    // Subscribe has returned, yet the handlers need it when they run.
    engine::HandlerId self = 0, victim = 0;
    self = e.Subscribe([&](int v) {
        j.push_back("self" + std::to_string(v));
        e.Unsubscribe(self);
    });
    e.Subscribe([&](int v) {
        j.push_back("killer" + std::to_string(v));
        e.Unsubscribe(victim);
        // Subscribing during a raise must not extend that raise, so late1 never appears in the
        // journal.
        e.Subscribe([&](int w) { j.push_back("late" + std::to_string(w)); });
    });
    victim = e.Subscribe([&](int v) { j.push_back("victim" + std::to_string(v)); });
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"self1", "killer1", "victim1"}));
    j.clear();
    // Only killer and the first late handler are left. Killer removes victim again, which does
    // nothing, and adds a second late handler, which has to wait in turn: late2 appears once, not
    // twice.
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
    // Matching goes by object and method and takes the last match, so a, b, a becomes a, b.
    // Removing the first one instead would leave b, a.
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
        // The depth before each increment is 0, 1 and 2, so the first two calls raise again and
        // the third stops: three calls in all.
        if (depth++ < 2) e.Raise();
    });
    e.Raise();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(e.Unsubscribe(engine::HandlerId{999}));
    Event<> empty;
    empty.Raise();
    EXPECT_FALSE(empty.HasSubscribers());
}

TEST(EventTest, ASubscriptionRemovesItsOwnHandlerWhenItGoesAndMovesWithoutRemovingIt) {
    Event<int> e;
    std::vector<std::string> j;
    Listener a{&j, "a"};
    engine::Subscription outer;
    {
        engine::Subscription inner = e.Subscribe(&a, &Listener::On);
        // Together with the next line this puts an unrelated handler and an equal one behind the
        // handle's own, so the order in the journal later shows which of the two equal handlers
        // was removed.
        e.Subscribe([&](int v) { j.push_back("mid" + std::to_string(v)); });  // results dropped: they stay
        e.Subscribe(&a, &Listener::On);
        EXPECT_TRUE(inner);
        // The duty to remove the handler passes to outer. If inner kept it, the end of this block
        // would drop the first a1.
        outer = std::move(inner);
        EXPECT_FALSE(inner);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
    }
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"a1", "mid1", "a1"})) << "the moved-from handle removed nothing";

    engine::Subscription moved(std::move(outer));
    // The new handler is subscribed before the assignment releases the old one. The list goes from
    // a, mid, a to mid, a, late.
    moved = e.Subscribe([&](int v) { j.push_back("late" + std::to_string(v)); });  // drops its old handler
    j.clear();
    e.Raise(2);
    EXPECT_EQ(j, (std::vector<std::string>{"mid2", "a2", "late2"})) << "its own one went, not the last equal one";
    moved.Reset();
    // A second Reset finds an empty handle and must not take another handler with it.
    moved.Reset();
    j.clear();
    e.Raise(3);
    EXPECT_EQ(j, (std::vector<std::string>{"mid3", "a3"}));

    // Reset during a raise does not disturb the raise in progress.
    engine::Subscription self;
    // The lambda reads self through a reference, and the assignment is complete before the first
    // raise, so Reset acts on its own handler. Raise(4) still logs self4; Raise(5) no longer finds
    // it.
    self = e.Subscribe([&](int v) {
        j.push_back("self" + std::to_string(v));
        self.Reset();
    });
    j.clear();
    e.Raise(4);
    e.Raise(5);
    EXPECT_EQ(j, (std::vector<std::string>{"mid4", "a4", "self4", "mid5", "a5"}));
}

TEST(EventTest, ASubscriptionSetRemovesAllItsHandlersAtOnce) {
    Event<int> e;
    Event<> other;
    std::vector<std::string> j;
    Listener a{&j, "a"};
    e.Subscribe([&](int v) { j.push_back("kept" + std::to_string(v)); });
    {
        engine::SubscriptionSet set;
        EXPECT_TRUE(set.Empty());
        set.Add(e.Subscribe(&a, &Listener::On));
        // One set can hold handlers of events with different argument types, and Clear removes
        // them from both.
        set.Add(other.Subscribe([&] { j.push_back("other"); }));
        EXPECT_FALSE(set.Empty());
        e.Raise(1);
        other.Raise();
        set.Clear();
        EXPECT_TRUE(set.Empty());
        e.Raise(2);
        other.Raise();
        // Left in the set on purpose: the closing brace has to remove it. Otherwise a'3 would
        // follow kept3 in the journal.
        set.Add(e.Subscribe(&a, &Listener::Other));
    }
    e.Raise(3);
    EXPECT_EQ(j, (std::vector<std::string>{"kept1", "a1", "other", "kept2", "kept3"}));
}

// Only the fresh result of Subscribe becomes a Subscription: a stored Connection may outlive its event.
static_assert(!std::is_constructible_v<engine::Subscription, engine::Connection&>);
// A copy would make two handles responsible for removing one handler.
static_assert(!std::is_copy_constructible_v<engine::Subscription>);

TEST(EventTest, AHandleThatOutlivesItsEventHasNothingToDo) {
    // Declared outside the block so that both handles are destroyed after the events they came
    // from.
    engine::Subscription early, moved;
    {
        Event<> e;
        early = e.Subscribe([] {});
        Event<> target;
        {
            Event<> source;
            moved = source.Subscribe([] {});
            Event<> between(std::move(source));
            // The handler has now moved twice, from source through between to target, and both
            // earlier events are gone at the end of this block. The handle must still reach it in
            // target.
            target = std::move(between);
        }
        EXPECT_TRUE(target.HasSubscribers()) << "the handler moved with its event";
        moved.Reset();
        EXPECT_FALSE(target.HasSubscribers()) << "and its handle followed it";
        moved = target.Subscribe([] {});
        // Clear takes the handler away from under its handle, which is then released only after
        // target is gone too.
        target.Clear();
    }
    early.Reset();  // the event is gone (clean under the address sanitizer)
    moved = {};
    EXPECT_FALSE(early);
}

TEST(EventTest, UnsubscribeAllRemovesEveryMemberHandlerOfOneObject) {
    Event<int> e;
    std::vector<std::string> j;
    Listener a{&j, "a"}, b{&j, "b"};
    e.Subscribe(&a, &Listener::On);
    e.Subscribe(&b, &Listener::On);
    e.Subscribe(&a, &Listener::Other);
    e.Subscribe(&a, &Listener::On);
    e.Subscribe([&](int v) { j.push_back("fn" + std::to_string(v)); });
    // Counts On twice and Other once for a. The lambda has no object to match and b is another
    // object, so both stay.
    EXPECT_EQ(e.UnsubscribeAll(&a), 3u);
    EXPECT_EQ(e.UnsubscribeAll(&a), 0u);
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"b1", "fn1"}));
}

TEST(EventTest, AOneShotHandlerIsGoneBeforeItRunsAndKeepsItsPlace) {
    Event<int> e;
    std::vector<std::string> j;
    e.Subscribe([&](int v) { j.push_back("first" + std::to_string(v)); });
    e.SubscribeOnce([&](int v) {
        j.push_back("once" + std::to_string(v));
        if (v == 1) e.Raise(10);  // the raise it causes no longer calls it
    });
    e.Subscribe([&](int v) { j.push_back("last" + std::to_string(v)); });
    // The nested raise runs to its end inside the one-shot handler: first1, once1, then first10
    // and last10, and only then last1. The one-shot handler keeps its place between the two others
    // although it is already removed when it runs.
    e.Raise(1);
    e.Raise(2);
    EXPECT_EQ(j, (std::vector<std::string>{"first1", "once1", "first10", "last10", "last1", "first2", "last2"}));
}

TEST(EventTest, AOneShotHandlerWaitsForARaiseItAccepts) {
    struct Case {
        const char* name;
        std::vector<int> raises;
        std::vector<int> heard;
    };
    const Case cases[] = {
        {"accepted at once", {5, 6}, {5}},
        {"turned down, then accepted", {-1, -2, 3, 4}, {3}},
        {"never accepted", {-1, 0}, {}},
    };
    for (const auto& c : cases) {
        Event<int> e;
        std::vector<int> heard;
        // The first callable decides whether a raise counts. A raise it turns down leaves the
        // handler waiting: with -1, -2, 3, 4 only 3 is heard, and 4 comes too late.
        e.SubscribeOnce([](int v) { return v > 0; }, [&](int v) { heard.push_back(v); });
        for (int v : c.raises) e.Raise(v);
        EXPECT_EQ(heard, c.heard) << c.name;
        // The handler is still subscribed exactly when it has heard nothing.
        EXPECT_EQ(e.HasSubscribers(), heard.empty()) << c.name;
    }
}

TEST(EventTest, AOneShotWaitCanBeGivenUpAndFollowsItsEventWhenItMoves) {
    int calls = 0;
    Event<> source;
    {
        // Keeping the result makes the wait end with this block; the call below drops the result,
        // and that handler stays until it is called.
        engine::Subscription given = source.SubscribeOnce([&] { ++calls; });
    }
    source.Raise();
    EXPECT_EQ(calls, 0) << "given up before it was called";

    source.SubscribeOnce([&] { ++calls; });
    Event<> moved(std::move(source));
    moved.Raise();
    moved.Raise();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(moved.HasSubscribers()) << "it removed itself from where it lives now";
}

class EventLifetimeTest : public testing_support::AppTest {};

TEST_F(EventLifetimeTest, AHandlerOfADestroyedEngineObjectIsSkipped) {
    Event<int> e;
    std::vector<std::string> j;
    auto* object = engine::CreateObject("Listener");
    auto* alone = object->AddComponent<ListeningComponent>();
    auto* withObject = engine::CreateObject("Owner")->AddComponent<ListeningComponent>();
    // Covers two ways to die: one component is destroyed alone, the other together with the object
    // that owns it.
    for (auto* c : {alone, withObject}) {
        c->journal = &j;
        e.Subscribe(c, &ListeningComponent::On);
    }
    // A third handler, this time with a handle, hence three c1 entries below. Its handle is reset
    // at the very end, when the component is long gone.
    engine::Subscription handle = e.Subscribe(alone, &ListeningComponent::On);
    engine::Destroy(alone);
    engine::Destroy(&withObject->Owner());
    e.Raise(1);
    EXPECT_EQ(j, (std::vector<std::string>{"c1", "c1", "c1"})) << "until the end of the frame they still answer";

    // Destruction takes effect when the frame ends; from here on both component pointers dangle
    // and may serve only as values to compare.
    Frames(1);
    j.clear();
    e.Raise(2);  // reached freed memory before (address sanitizer)
    EXPECT_TRUE(j.empty());
    EXPECT_FALSE(e.HasSubscribers());
    EXPECT_EQ(e.SubscriberCount(), 0u);
    EXPECT_FALSE(e.Unsubscribe(alone, &ListeningComponent::On)) << "a dead handler is never matched";
    handle.Reset();
}

}  // namespace
