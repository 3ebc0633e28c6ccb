#include "engine/lifetime.hpp"

namespace engine {

namespace detail {
struct RoutineAccess {
    static RoutineOrigin Origin(const Routine& routine) { return routine.h_.promise().origin; }
    static void SetOrigin(Routine& routine, const RoutineOrigin& origin) { routine.h_.promise().origin = origin; }
};
}  // namespace detail

namespace {

// Steps body as the runner would, passing its waits through, until it ends or the lifetime does.
Routine WhileAlive(LifeView life, Routine body) {
    while (life && body.MoveNext()) {
        WaitInstruction next = body.TakeCurrent();
        co_yield std::move(next);
    }
}

}  // namespace

Routine LifeView::Guard(Routine routine) const {
    if (!routine) return {};
    const detail::RoutineOrigin origin = detail::RoutineAccess::Origin(routine);
    Routine guarded = WhileAlive(*this, std::move(routine));
    detail::RoutineAccess::SetOrigin(guarded, origin);
    return guarded;
}

}  // namespace engine
