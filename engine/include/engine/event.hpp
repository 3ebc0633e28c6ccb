#pragma once
// Multicast event used for class-level (static) and per-instance events.
//
// - Subscribe a callable (returns an id) or a member function (object + method).
// - Unsubscribe by id, or by an equal member handler: the most recently added equal one is removed.
// - Raise calls the subscriber list as it was when the raise started: a handler removed during the raise
//   is still called in that raise, one added is not. The list is copy-on-write, so a raise never
//   allocates and nested raises are safe.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/class_state.hpp"

namespace engine {

using HandlerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    HandlerId Subscribe(Handler handler) {
        Entry e;
        e.id = NextId();
        e.fn = std::move(handler);
        Append(std::move(e));
        return lastId_;
    }

    template <class C, class M>
    HandlerId Subscribe(C* object, M method) requires std::is_member_function_pointer_v<M> {
        Entry e;
        e.id = NextId();
        e.object = object;
        e.method = MethodKey(method);
        e.fn = [object, method](Args... args) { (object->*method)(args...); };
        Append(std::move(e));
        return lastId_;
    }

    bool Unsubscribe(HandlerId id) {
        return RemoveLast([id](const Entry& e) { return e.id == id; });
    }

    template <class C, class M>
    bool Unsubscribe(C* object, M method) requires std::is_member_function_pointer_v<M> {
        const void* obj = object;
        auto key = MethodKey(method);
        return RemoveLast([&](const Entry& e) { return e.object == obj && e.method == key; });
    }

    template <class... A>
    void Raise(A&&... args) const {
        auto snapshot = list_;  // keeps this list alive even if a handler rewrites ours
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e.fn(args...);
    }

    template <class... A>
    void operator()(A&&... args) const {
        Raise(std::forward<A>(args)...);
    }

    bool HasSubscribers() const { return list_ && !list_->empty(); }
    std::size_t SubscriberCount() const { return list_ ? list_->size() : 0; }
    void Clear() { list_.reset(); }

private:
    using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;
    struct Entry {
        HandlerId id = 0;
        const void* object = nullptr;  // set for member handlers
        MethodBytes method{};
        Handler fn;
    };

    template <class M>
    static MethodBytes MethodKey(M method) {
        static_assert(sizeof(M) <= sizeof(MethodBytes), "member pointer larger than expected");
        MethodBytes bytes{};
        std::memcpy(bytes.data(), &method, sizeof(M));
        return bytes;
    }

    HandlerId NextId() {
        lastId_ = nextId_++;
        return lastId_;
    }

    void Append(Entry e) {
        auto next = list_ ? std::make_shared<std::vector<Entry>>(*list_) : std::make_shared<std::vector<Entry>>();
        next->push_back(std::move(e));
        list_ = std::move(next);
    }

    template <class Pred>
    bool RemoveLast(Pred pred) {
        if (!list_) return false;
        for (std::size_t i = list_->size(); i-- > 0;) {
            if (pred((*list_)[i])) {
                auto next = std::make_shared<std::vector<Entry>>(*list_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                list_ = std::move(next);
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<const std::vector<Entry>> list_;
    HandlerId nextId_ = 1;
    HandlerId lastId_ = 0;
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
