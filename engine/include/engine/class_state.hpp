#pragma once
// Class-level (static) state that must return to its initial value when the application is ended and a
// fresh one started in the same process. Modules register a reset function once; Application::Shutdown
// runs them all (newest first).
#include <functional>

namespace engine {

class ClassState {
public:
    using Token = unsigned long long;
    static Token Register(std::function<void()> reset);
    static void Unregister(Token token);
    static void ResetAll();
};

// Registers a reset function during static initialisation:
//   static engine::ResetOnRestart reset_([] { slot = nullptr; });
class ResetOnRestart {
public:
    explicit ResetOnRestart(std::function<void()> reset) : token_(ClassState::Register(std::move(reset))) {}
    ~ResetOnRestart() { ClassState::Unregister(token_); }
    ResetOnRestart(const ResetOnRestart&) = delete;
    ResetOnRestart& operator=(const ResetOnRestart&) = delete;

private:
    ClassState::Token token_;
};

}  // namespace engine
