#pragma once
// Runs a callable when the scope it guards is left, by any path (return, co_return, exception, or a
// routine's frame being destroyed while it waits): for state that must be put back on every exit.
//
//   _inProgress = true;
//   engine::ScopeExit done([this] { _inProgress = false; });
#include <utility>

namespace engine {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F fn) : fn_(std::move(fn)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (armed_) fn_();
    }

    // The scope is left without running it.
    void Release() { armed_ = false; }

private:
    F fn_;
    bool armed_ = true;
};

}  // namespace engine
