#pragma once
// A busy state over everything while content gets ready; opening and closing are the framework's.
#include "navigation/overlay_view.hpp"

namespace Hushvale {

class LoadingOverlay : public VantorNavigation::OverlayView {};

}  // namespace Hushvale
