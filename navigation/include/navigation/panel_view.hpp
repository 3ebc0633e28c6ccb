#pragma once
// A full screen. Panels open and close at once; a panel reports opened only if a subclass calls
// OnOpened.
#include <memory>

#include "navigation/content_base.hpp"
#include "runtime/vor_log.hpp"

namespace VantorNavigation {

class PanelView : public ContentBase {
public:
    using ContentBase::Open;

    // Keeps the parameters, then Open(panelParams).
    void OpenPanel(std::shared_ptr<PanelParams> panelParams);
    virtual void Open(std::shared_ptr<PanelParams> panelParams);
    // Close, then OnClosed: no animation.
    void ClosePanel();
    // A shallow copy of the kept parameters (null when there are none).
    std::shared_ptr<PanelParams> GetParameters() const;

protected:
    const std::shared_ptr<PanelParams>& Parameters() const { return _panelParams; }

    static const VantorUtilities::VorLog& Log();

    std::shared_ptr<PanelParams> _panelParams;
};

}  // namespace VantorNavigation
