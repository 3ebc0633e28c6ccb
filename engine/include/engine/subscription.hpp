#pragma once
// Tying a handler (of an event, or a frame hook) to a lifetime.
//
// Subscribing gives a Connection: it converts to the handler's id, so code that keeps the id or
// ignores the result works as before (the handler stays until it is removed). Taken straight into a
// Subscription, the handler is removed when the Subscription is reset, reassigned or destroyed:
//
//   engine::Subscription _closed = manager->Closed.Subscribe(this, &Blacken::OnClosed);
//
// A Subscription holds only a weak link to where the handler lives, so one that outlives its event (or
// its application) has nothing left to do. The link is made when the Subscription is: an event whose
// handlers are all kept by id never pays for it. So a Connection can become a Subscription only as the
// fresh result of Subscribe (it can be neither copied nor moved); one that was stored only gives its id.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

// Where handlers live: an event, the application's frame hooks.
class SubscriptionSource {
public:
    virtual ~SubscriptionSource() = default;
    virtual void Remove(std::uint64_t id) = 0;
};

// Gives the owner's source, making it on first use.
using SourceOf = std::shared_ptr<SubscriptionSource> (*)(void* owner);

}  // namespace detail

// The result of subscribing.
class Connection {
public:
    Connection(void* owner, detail::SourceOf sourceOf, std::uint64_t id)
        : owner_(owner), sourceOf_(sourceOf), id_(id) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::uint64_t Id() const { return id_; }
    // The id, for code that keeps ids (HandlerId, HookId).
    operator std::uint64_t() const { return id_; }  // NOLINT: implicit on purpose

private:
    friend class Subscription;
    void* owner_;
    detail::SourceOf sourceOf_;
    std::uint64_t id_;
};

// Owns one handler: removes it when reset, reassigned or destroyed. Move-only.
class Subscription {
public:
    Subscription() = default;
    // From the fresh result of Subscribe or AddFrameHook (a Connection cannot be passed on otherwise).
    Subscription(Connection connection)  // NOLINT: implicit on purpose
        : source_(connection.sourceOf_(connection.owner_)), id_(connection.id_) {}
    Subscription(Subscription&& other) noexcept : source_(std::move(other.source_)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            source_ = std::move(other.source_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // Removes the handler now (nothing when its event is gone or it was removed another way).
    void Reset() {
        if (auto source = source_.lock()) source->Remove(id_);
        source_.reset();
        id_ = 0;
    }

    // Whether it holds a handler (one that may since have been removed another way).
    explicit operator bool() const { return id_ != 0; }
    std::uint64_t Id() const { return id_; }

private:
    std::weak_ptr<detail::SubscriptionSource> source_;
    std::uint64_t id_ = 0;
};

// Several handlers held and removed together (a component's handlers of one OnEnable, say); empty is
// "not subscribed".
class SubscriptionSet {
public:
    // Takes the fresh result of Subscribe: set.Add(event.Subscribe(this, &C::On)).
    void Add(Subscription subscription) { items_.push_back(std::move(subscription)); }
    // Removes every handler now.
    void Clear() { items_.clear(); }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<Subscription> items_;
};

}  // namespace engine
