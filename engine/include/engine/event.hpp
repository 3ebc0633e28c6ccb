#pragma once
// Multicast event used for class-level (static) and per-instance events.
//
// - Subscribe a callable or a member function (object + method). Either gives a Connection: its id,
//   or, taken straight into a Subscription, a handle that unsubscribes when it goes (subscription.hpp).
// - SubscribeOnce: a handler that removes itself when it is first called (or first accepts a raise).
// - Unsubscribe by id, or by an equal member handler: the most recently added equal one is removed.
//   UnsubscribeAll(object) removes every member handler of that object.
// - Raise calls the subscriber list as it was when the raise started: a handler removed during the raise
//   is still called in that raise, one added is not. The list is copy-on-write, so a raise never
//   allocates and nested raises are safe.
// - A member handler of an engine object (component, scene object) is skipped once that object is
//   destroyed, and is not counted as a subscriber; it is dropped at the next change of the list.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/class_state.hpp"
#include "engine/object.hpp"
#include "engine/subscription.hpp"

namespace engine {

using HandlerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // The handlers move along, and so do their Subscriptions.
    Event(Event&& other) noexcept
        : list_(std::move(other.list_)), nextId_(other.nextId_), anchor_(std::move(other.anchor_)) {
        if (anchor_) anchor_->owner = this;
    }
    Event& operator=(Event&& other) noexcept {
        if (this != &other) {
            if (anchor_) anchor_->owner = nullptr;
            anchor_ = std::move(other.anchor_);
            if (anchor_) anchor_->owner = this;
            nextId_ = other.nextId_;
            list_ = std::move(other.list_);
        }
        return *this;
    }
    ~Event() {
        if (anchor_) anchor_->owner = nullptr;
    }

    Connection Subscribe(Handler handler) {
        Entry e;
        e.fn = std::move(handler);
        return Append(std::move(e));
    }

    template <class C, class M>
    Connection Subscribe(C* object, M method) requires std::is_member_function_pointer_v<M> {
        Entry e;
        e.object = object;
        e.method = MethodKey(method);
        if constexpr (std::is_base_of_v<Object, std::remove_cv_t<C>>) {
            e.guarded = true;
            e.owner = Ref<const Object>(object);
        }
        e.fn = [object, method](Args... args) { (object->*method)(args...); };
        return Append(std::move(e));
    }

    // A wait for one raise: the handler is removed when it is called, before it runs, so a raise it
    // causes does not call it again. Like any handler, it is still called by a raise already under way
    // when it went. Taken into a Subscription, the wait can be given up before it is called.
    Connection SubscribeOnce(Handler handler) {
        return SubscribeOnce([](const Args&...) { return true; }, std::move(handler));
    }

    // The same for the first raise whose arguments accept takes; raises it turns down leave it waiting.
    template <class Accept>
    Connection SubscribeOnce(Accept accept,
                             Handler handler) requires std::is_invocable_r_v<bool, const Accept&, const Args&...> {
        std::weak_ptr<detail::SubscriptionSource> source = AnchorOf(this);
        Entry e;
        // The id Append gives it; removing it goes through the anchor, which follows the event if it moves.
        e.fn = [source, id = nextId_, accept = std::move(accept), handler = std::move(handler)](Args... args) {
            if (!accept(args...)) return;
            if (auto s = source.lock()) s->Remove(id);
            handler(args...);  // the raise's snapshot keeps this entry alive
        };
        return Append(std::move(e));
    }

    bool Unsubscribe(HandlerId id) {
        return RemoveLast([id](const Entry& e) { return e.id == id; });
    }

    template <class C, class M>
    bool Unsubscribe(C* object, M method) requires std::is_member_function_pointer_v<M> {
        const void* obj = object;
        auto key = MethodKey(method);
        return RemoveLast([&](const Entry& e) { return Live(e) && e.object == obj && e.method == key; });
    }

    // Removes every member handler of object; gives how many there were.
    std::size_t UnsubscribeAll(const void* object) {
        if (!list_ || object == nullptr) return 0;
        std::size_t removed = 0;
        for (const Entry& e : *list_) removed += e.object == object ? 1 : 0;
        if (removed > 0) Rebuild([object](const Entry& e) { return e.object != object; });
        return removed;
    }

    template <class... A>
    void Raise(A&&... args) const {
        auto snapshot = list_;  // keeps this list alive even if a handler rewrites ours
        if (!snapshot) return;
        for (const Entry& e : *snapshot)
            if (Live(e)) e.fn(args...);
    }

    template <class... A>
    void operator()(A&&... args) const {
        Raise(std::forward<A>(args)...);
    }

    bool HasSubscribers() const {
        if (!list_) return false;
        for (const Entry& e : *list_)
            if (Live(e)) return true;
        return false;
    }
    std::size_t SubscriberCount() const {
        std::size_t n = 0;
        if (list_)
            for (const Entry& e : *list_) n += Live(e) ? 1 : 0;
        return n;
    }
    void Clear() { list_.reset(); }

private:
    using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;
    struct Entry {
        HandlerId id = 0;
        const void* object = nullptr;  // set for member handlers
        MethodBytes method{};
        bool guarded = false;  // the object is an engine object, watched through owner
        Ref<const Object> owner;
        Handler fn;
    };

    static bool Live(const Entry& e) { return !e.guarded || e.owner; }

    // What the Subscriptions remove through; it follows the event when it moves and goes with it.
    struct Anchor final : detail::SubscriptionSource {
        Event* owner = nullptr;
        void Remove(std::uint64_t id) override {
            if (owner != nullptr) owner->Unsubscribe(id);
        }
    };

    static std::shared_ptr<detail::SubscriptionSource> AnchorOf(void* self) {
        auto* event = static_cast<Event*>(self);
        if (!event->anchor_) {
            event->anchor_ = std::make_shared<Anchor>();
            event->anchor_->owner = event;
        }
        return event->anchor_;
    }

    // Replaces the list by a copy of the entries that are live and kept by keep.
    template <class Keep>
    void Rebuild(Keep keep, Entry* extra = nullptr) {
        auto next = std::make_shared<std::vector<Entry>>();
        if (list_) {
            next->reserve(list_->size() + 1);
            for (const Entry& e : *list_)
                if (Live(e) && keep(e)) next->push_back(e);
        }
        if (extra != nullptr) next->push_back(std::move(*extra));
        list_ = std::move(next);
    }

    template <class Pred>
    bool RemoveLast(Pred pred) {
        if (!list_) return false;
        for (std::size_t i = list_->size(); i-- > 0;) {
            if (pred((*list_)[i])) {
                const Entry* gone = &(*list_)[i];
                Rebuild([gone](const Entry& e) { return &e != gone; });
                return true;
            }
        }
        return false;
    }

    template <class M>
    static MethodBytes MethodKey(M method) {
        static_assert(sizeof(M) <= sizeof(MethodBytes), "member pointer larger than expected");
        MethodBytes bytes{};
        std::memcpy(bytes.data(), &method, sizeof(M));
        return bytes;
    }

    Connection Append(Entry e) {
        e.id = nextId_++;
        const HandlerId id = e.id;
        Rebuild([](const Entry&) { return true; }, &e);
        return Connection(this, &AnchorOf, id);
    }

    std::shared_ptr<const std::vector<Entry>> list_;
    HandlerId nextId_ = 1;
    std::shared_ptr<Anchor> anchor_;  // made for the first Subscription
};

// An event that is class-level state: cleared when the application restarts in the same process.
template <class... Args>
class StaticEvent : public Event<Args...> {
public:
    StaticEvent() : reset_([this] { this->Clear(); }) {}
    StaticEvent(StaticEvent&&) = delete;

private:
    ResetOnRestart reset_;
};

}  // namespace engine
