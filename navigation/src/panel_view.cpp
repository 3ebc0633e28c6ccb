/*
 * Opens a panel by storing its params and showing the content; ClosePanel hides it and reports
 * closed straight away, with no animation between.
 */
#include "navigation/panel_view.hpp"

namespace VantorNavigation {

const VantorUtilities::VorLog& PanelView::Log() {
    static const VantorUtilities::VorLog log("PanelView", VantorUtilities::DebugLevels::Info);
    return log;
}

void PanelView::OpenPanel(std::shared_ptr<PanelParams> panelParams) {
    _panelParams = panelParams;
    Open(std::move(panelParams));
}

void PanelView::Open(std::shared_ptr<PanelParams> panelParams) {
    Initialize(std::move(panelParams));
    InternalActivateContent();
}

void PanelView::ClosePanel() {
    Close();
    OnClosed();
}

// Hands out the result of CreateShallowCopy rather than the stored params, or null before
// OpenPanel has stored some.
std::shared_ptr<PanelParams> PanelView::GetParameters() const {
    return _panelParams ? _panelParams->CreateShallowCopy() : nullptr;
}

}  // namespace VantorNavigation
