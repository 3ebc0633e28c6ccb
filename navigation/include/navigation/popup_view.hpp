#pragma once
// A dialog above the panel, shown by the popup manager from its waiting line. It grows in from its
// current scale on open and shrinks to 0.3 on an animated close, so the next open after an animated
// close starts from 0.3. The close button is shown only while the popup is fully open.
#include <any>
#include <memory>
#include <vector>

#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "navigation/content_base.hpp"

namespace VantorNavigation {

class PopupView : public ContentBase {
public:
    using ContentBase::Open;

    // Authored with the scene; may be absent. The elements are shown and hidden with the button.
    engine::Ref<engine::Button> CloseButton;
    std::vector<engine::Ref<engine::SceneObject>> _closeButtonElements;

    // Open, hide the close button, opening animation; true.
    virtual bool OpenPopup(std::shared_ptr<PopupParams> popupParams);
    // Restore, hide the close button, opening animation; true. The previous open's parameters stay.
    virtual bool RestorePopup(const std::any& info);
    // Switches the view on; subclasses rebuild their state from info.
    virtual void Restore(const std::any& info);
    virtual void Open(std::shared_ptr<PopupParams> popupParams);
    // Animated close.
    virtual void ClosePopup();
    // Hides the close button, then the closing animation.
    void Close() override;
    // Hides the close button, switches off and reports closed at once.
    virtual void ClosePopupNow();
    void CleanCloseCallback() { CloseCallback = nullptr; }
    // Asks the popup manager to close, only while the close button is there and shown.
    virtual void CloseButtonClicked();
    // Scale to 1 in 0.3 s (out-back), then OnOpened and the close button.
    virtual void OpeningAnimation();
    // Scale to 0.3 in 0.2 s (in-back), then switch off and OnClosed.
    virtual void ClosingAnimation();

protected:
    PopupView() = default;

    void OnDestroy() override;
    void SetCloseButtonVisibility(bool willBeOpened);

    // The running scale animation; a new one replaces it.
    engine::Tween _scaleTween;
    // The view's listener on its close button while the button is shown.
    engine::Subscription _closeButtonListener;
};

}  // namespace VantorNavigation
