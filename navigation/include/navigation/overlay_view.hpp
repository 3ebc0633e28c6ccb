#pragma once
// A full-screen state above the popups (loading, consent, no internet). With its animation on it
// always grows in from 0.3 and shrinks back to 0.3; with it off it opens and closes at once.
#include <memory>
#include <vector>

#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "navigation/content_base.hpp"

namespace VantorNavigation {

class OverlayView : public ContentBase {
public:
    using ContentBase::Open;

    // Authored with the scene; may be absent. The elements are shown and hidden with the button.
    engine::Ref<engine::Button> CloseButton;
    std::vector<engine::Ref<engine::SceneObject>> _closeButtonElements;
    // The parameters of the last open.
    std::shared_ptr<VantorNavigation::OverlayParams> OverlayParams;

    void OpenOverlay(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams);
    virtual void Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams);
    void CloseOverlay() { Close(); }
    void Close() override;
    // Asks the overlay manager to close, only while the close button is there and shown.
    virtual void CloseButtonClicked();
    virtual void SetCloseButtonVisibility(bool willBeOpened);

protected:
    void OnDestroy() override;

    // The running scale animation; a new one replaces it.
    engine::Tween _scaleTween;
    // The view's listener on its close button while the button is shown.
    engine::Subscription _closeButtonListener;

private:
    bool AnimationEnabled() const { return !OverlayParams || OverlayParams->AnimationEnabled; }
    void FinishOpening();
};

}  // namespace VantorNavigation
