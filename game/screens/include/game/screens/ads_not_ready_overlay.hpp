#pragma once
// Tells the player that no ad is ready to be shown; opening and closing are the framework's.
#include "navigation/overlay_view.hpp"

namespace Hushvale {

struct AdContentTypes {
    static constexpr const char* AdsNotReadyOverlay = "AdsNotReadyOverlay";
};

class AdsNotReadyOverlay : public VantorNavigation::OverlayView {};

}  // namespace Hushvale
