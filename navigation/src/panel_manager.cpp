/*
 * Keeps one panel active and swaps it for another on request. Open refuses while a panel is
 * showing; ChangePanel closes the active one and opens the next once the close has been reported.
 * Close both hides the panel and makes it report closed, which frees the active slot through
 * ContentClosed.
 */
#include "navigation/panel_manager.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace VantorNavigation {

const VantorUtilities::VorLog& PanelManager::Log() {
    static const VantorUtilities::VorLog log("PanelManager", VantorUtilities::DebugLevels::Info);
    return log;
}

bool PanelManager::IsOwnKind(const ContentBase& view) const { return dynamic_cast<const PanelView*>(&view) != nullptr; }

PanelView* PanelManager::Open(const std::string& contentType) {
    return Open(std::make_shared<PanelParams>(contentType));
}

PanelView* PanelManager::Open(std::shared_ptr<PanelParams> panelParams) {
    if (PanelView* active = ActivePanelView()) {
        Log().Error(active->ContentType + " is ALREADY opened. Close it or use ChangePanel");
        return nullptr;
    }
    if (panelParams) Log().Debug("Opening Panel: " + panelParams->ContentType);
    auto* panel = dynamic_cast<PanelView*>(Initialize(panelParams));
    if (panel == nullptr) return nullptr;
    panel->OpenPanel(std::move(panelParams));
    return panel;
}

void PanelManager::ChangePanel(const std::string& contentType) {
    ChangePanel(std::make_shared<PanelParams>(contentType));
}

// With "Shop" open and "Map" requested, "Shop" closes first and "Map" opens after the following
// fixed update; with nothing open, "Map" opens immediately. Asking for the panel already showing
// does nothing, so it is not restarted.
void PanelManager::ChangePanel(std::shared_ptr<PanelParams> panelParams) {
    if (!panelParams) {
        ContentManagerBase::Log().Error("Content Params could NOT be found!");
        return;
    }
    if (PanelView* active = ActivePanelView(); active != nullptr && active->ContentType == panelParams->ContentType)
        return;
    Log().Debug("Changing Panel To: " + panelParams->ContentType);
    // CloseAndDo runs the action only while this manager lives.
    CloseAndDo([this, panelParams] { Open(panelParams); });
}

// Throws for an undefined type, but returns null when the defined view is gone or is not a panel.
PanelView* PanelManager::GetPanelView(const std::string& contentType) {
    engine::Ref<ContentBase> view;
    if (!Definitions().TryGetValue(contentType, view))
        throw std::invalid_argument(fmt::format("Content type {0} is not defined as a panel!", contentType));
    return dynamic_cast<PanelView*>(view.Get());
}

void PanelManager::Close() {
    ContentManagerBase::Close();
    // Held through a Ref because closing may destroy the panel, and it is used again afterwards.
    engine::Ref<PanelView> panel(ActivePanelView());
    if (!panel) return;
    Log().Debug("Closing Panel: " + panel->ContentType);
    // The basic Close merely hides the object, so without the OnClosed call below the manager
    // would go on treating the panel as active.
    panel->Close();
    // A panel whose own Close already reported closed reports again; the manager heard the first.
    if (panel) panel->OnClosed();
}

void PanelManager::ContentClosed(bool isSuccess) {
    if (PanelView* panel = ActivePanelView()) {
        // Remembered before the base call clears the active view.
        _previousPanelView = panel;
        Log().Debug("Panel Closed: " + panel->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

}  // namespace VantorNavigation
