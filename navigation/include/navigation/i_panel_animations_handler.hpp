#pragma once
// Optional interface of a panel view that animates on its own: the popup line waits for it before
// showing a popup over the panel.
#include "engine/event.hpp"

namespace VantorNavigation {

class IPanelAnimationsHandler {
public:
    virtual ~IPanelAnimationsHandler() = default;

    // Raised by the panel when its animations are done (or were skipped).
    engine::Event<bool> AllAnimationsFinished;
    virtual bool IsAnimationsFinished() const = 0;
};

}  // namespace VantorNavigation
