#pragma once
// The lifetime of an object that is not a scene object (a service of the management client, a controller
// held in class-level state): what a Ref is for components, for everything else.
//
//   class Reporter {
//       void Send() {
//           engine::Http().Post(request)->OnCompleted(_life.Guard([this](const auto& op) { Take(op); }));
//           runner.Start(_life.Guard(RetryRoutine()));   // a member routine; never resumed once we are gone
//       }
//       engine::Lifetime _life;   // last member: it ends first, before anything a late callback could use
//   };
//
// The owner holds one Lifetime; it ends when the owner is destroyed (or at End). Views of it (LifeView,
// Watched<T>) read as ended from then on. Guard(fn) gives a callable that does nothing once the lifetime
// ended; Guard(routine) gives a routine that stops at its first resumption after the end, without
// resuming the wrapped routine again. That routine's frame, and the locals in it, are destroyed after the
// owner is gone: a local that touches the owner when it goes must be guarded itself.
// Copying an owner gives the copy a lifetime of its own. Frame thread only.
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/routine.hpp"

namespace engine {

// A weak view of a Lifetime; default-constructed it reads as ended.
class LifeView {
public:
    LifeView() = default;

    bool Alive() const { return !cell_.expired(); }
    explicit operator bool() const { return Alive(); }

    // A callable that calls fn while the lifetime lasts and does nothing afterwards.
    template <class F>
    auto Guard(F fn) const;
    // A routine that runs routine while the lifetime lasts; it keeps routine's key. Absent stays absent.
    Routine Guard(Routine routine) const;

private:
    friend class Lifetime;
    explicit LifeView(std::weak_ptr<const void> cell) : cell_(std::move(cell)) {}
    std::weak_ptr<const void> cell_;
};

// A pointer to an owner that reads as null once the owner's lifetime ended.
template <class T>
class Watched {
public:
    Watched() = default;
    Watched(T* target, LifeView life) : target_(target), life_(std::move(life)) {}

    T* Get() const { return life_ ? target_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    T* target_ = nullptr;
    LifeView life_;
};

// What Guard(fn) gives: callable with exactly the arguments fn takes, so it converts only to the
// std::function forms fn itself would.
template <class F>
class Guarded {
public:
    Guarded(LifeView life, F fn) : life_(std::move(life)), fn_(std::move(fn)) {}

    template <class... A>
    void operator()(A&&... args) requires std::is_invocable_v<F&, A&&...> {
        if (life_) fn_(std::forward<A>(args)...);
    }

private:
    LifeView life_;
    F fn_;
};

template <class F>
auto LifeView::Guard(F fn) const {
    return Guarded<F>(*this, std::move(fn));
}

// Owned by the object whose lifetime it is.
class Lifetime {
public:
    Lifetime() : cell_(std::make_shared<char>()) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    bool Alive() const { return cell_ != nullptr; }
    // Ends it now: views read as ended, guarded callables and routines stop. For an owner that stops
    // before it is destroyed, or a destructor that must silence callbacks before its members go.
    void End() { cell_.reset(); }

    LifeView View() const { return LifeView(cell_); }
    template <class T>
    Watched<T> Watch(T* owner) const {
        return Watched<T>(owner, View());
    }
    template <class F>
    auto Guard(F fn) const {
        return View().Guard(std::move(fn));
    }
    Routine Guard(Routine routine) const { return View().Guard(std::move(routine)); }

private:
    std::shared_ptr<const void> cell_;
};

}  // namespace engine
