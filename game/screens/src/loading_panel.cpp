/*
 * Clears the success flag after the base open, so an earlier result does not carry over.
 */
#include "game/screens/loading_panel.hpp"

namespace Hushvale {

void LoadingPanel::Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) {
    PanelView::Open(std::move(panelParams));
    IsSuccess = false;
}

}  // namespace Hushvale
