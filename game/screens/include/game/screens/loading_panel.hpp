#pragma once
// The first screen, up until the management client is ready and the first level is loaded.
#include "navigation/panel_view.hpp"

namespace Hushvale {

class LoadingPanel : public VantorNavigation::PanelView {
public:
    using PanelView::Open;
    void Open(std::shared_ptr<VantorNavigation::PanelParams> panelParams) override;
};

}  // namespace Hushvale
