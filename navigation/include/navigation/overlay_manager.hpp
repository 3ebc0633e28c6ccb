#pragma once
// One overlay at a time, above the popups: loading, consent, no-internet and similar states.
#include <memory>
#include <string>

#include "navigation/content_manager_base.hpp"
#include "navigation/overlay_view.hpp"

namespace VantorNavigation {

class OverlayManager : public ContentManagerBase {
public:
    OverlayView* ActiveOverlayView() const { return dynamic_cast<OverlayView*>(ActiveView()); }
    // The last overlay that closed.
    OverlayView* PreviousOverlayView() const { return _previousOverlayView.Get(); }

    // Refused (error) while an overlay is active; otherwise opens with the default flags.
    OverlayView* Open(const std::string& contentType);
    // Does not check for an active overlay: an active one is replaced as the active view, unclosed.
    virtual OverlayView* Open(std::shared_ptr<OverlayParams> overlayParams);
    // Throws std::out_of_range for an undefined type, std::invalid_argument for another kind of view.
    OverlayView* GetOverlayView(const std::string& contentType);
    void CloseButtonClicked();

    // Closes the active overlay, animated or at once by its parameters.
    void Close() override;

protected:
    void ContentClosed(bool isSuccess) override;
    bool IsOwnKind(const ContentBase& view) const override;

    static const VantorUtilities::VorLog& Log();

private:
    engine::Ref<OverlayView> _previousOverlayView;
};

}  // namespace VantorNavigation
