#pragma once
// Stopping a routine this code started, and only that one: the default key is shared by every routine
// of one routine function, so a key alone may name another instance's routine.
#include <memory>

#include "runtime/coroutine_controller.hpp"

namespace VantorNavigation::detail {

inline bool IsRegistered(const std::shared_ptr<VantorUtilities::VorCoroutine>& routine) {
    if (!routine || !routine->Running()) return false;
    auto it = VantorUtilities::CoroutineController::Coroutines.find(routine->Key);
    return it != VantorUtilities::CoroutineController::Coroutines.end() && it->second == routine;
}

inline void StopIfRegistered(const std::shared_ptr<VantorUtilities::VorCoroutine>& routine) {
    if (IsRegistered(routine)) VantorUtilities::CoroutineController::StopCoroutine(routine->Key);
}

}  // namespace VantorNavigation::detail
