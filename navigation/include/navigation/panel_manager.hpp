#pragma once
// One full-screen panel at a time. The game opens its first panel with Open and moves between
// panels with ChangePanel, which opens the next one a fixed step (real time) after the old one closed.
#include <memory>
#include <string>

#include "navigation/content_manager_base.hpp"
#include "navigation/panel_view.hpp"

namespace VantorNavigation {

class PanelManager : public ContentManagerBase {
public:
    PanelView* ActivePanelView() const { return dynamic_cast<PanelView*>(ActiveView()); }
    // The last panel that closed.
    PanelView* PreviousPanelView() const { return _previousPanelView.Get(); }

    PanelView* Open(const std::string& contentType);
    // Opens a panel when none is active; returns it, or null.
    virtual PanelView* Open(std::shared_ptr<PanelParams> panelParams);
    void ChangePanel(const std::string& contentType);
    // Replaces the active panel; nothing when it already is the requested type.
    void ChangePanel(std::shared_ptr<PanelParams> panelParams);
    // Null for a view of another kind; throws std::invalid_argument for an undefined type.
    PanelView* GetPanelView(const std::string& contentType);

    // Closes the active panel at once.
    void Close() override;

protected:
    void ContentClosed(bool isSuccess) override;
    bool IsOwnKind(const ContentBase& view) const override;

    static const VantorUtilities::VorLog& Log();

private:
    engine::Ref<PanelView> _previousPanelView;
};

}  // namespace VantorNavigation
