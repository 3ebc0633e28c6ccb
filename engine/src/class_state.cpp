/*
 * Keeps a process-wide table of reset callbacks, keyed by a token handed out on registration, and
 * runs them newest first on request.
 */
#include "engine/class_state.hpp"

#include <map>
#include <vector>

namespace engine {
namespace {
struct Registry {
    ClassState::Token next = 1;
    std::map<ClassState::Token, std::function<void()>> resets;
};
Registry& Reg() {
    static Registry r;
    return r;
}
}  // namespace

ClassState::Token ClassState::Register(std::function<void()> reset) {
    auto& r = Reg();
    Token t = r.next++;
    r.resets.emplace(t, std::move(reset));
    return t;
}

void ClassState::Unregister(Token token) { Reg().resets.erase(token); }

void ClassState::ResetAll() {
    // Copy first: a reset may register or unregister others.
    std::vector<std::function<void()>> resets;
    // Tokens only grow, so walking the ordered map backwards runs the latest registration first.
    for (auto it = Reg().resets.rbegin(); it != Reg().resets.rend(); ++it) resets.push_back(it->second);
    for (auto& reset : resets) reset();
}

}  // namespace engine
