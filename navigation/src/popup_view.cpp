/*
 * Runs a popup's open and close cycle: the content is activated, the view scales up, and the close
 * button is shown once that tween completes. Closing hides the button first, scales down, then
 * deactivates the content and calls OnClosed. Both directions share one tween slot, so starting
 * either replaces the other.
 */
#include "navigation/popup_view.hpp"

#include "navigation/nav.hpp"
#include "view_helpers.hpp"

namespace VantorNavigation {

void PopupView::OnDestroy() {
    _closeButtonListener.Reset();
    _scaleTween.Kill();
}

bool PopupView::OpenPopup(std::shared_ptr<PopupParams> popupParams) {
    Open(std::move(popupParams));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

bool PopupView::RestorePopup(const std::any& info) {
    Restore(info);
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

// Ignores the info and, unlike Open, runs no Initialize before activating the content.
void PopupView::Restore(const std::any& /*info*/) { InternalActivateContent(); }

void PopupView::Open(std::shared_ptr<PopupParams> popupParams) {
    Initialize(std::move(popupParams));
    InternalActivateContent();
}

void PopupView::ClosePopup() { Close(); }

void PopupView::Close() {
    SetCloseButtonVisibility(false);
    ClosingAnimation();
}

void PopupView::ClosePopupNow() {
    SetCloseButtonVisibility(false);
    // An opening animation left running would report opened after this close.
    _scaleTween.Kill();
    SetContentActive(false);
    OnClosed();
}

void PopupView::CloseButtonClicked() {
    // Drops a click that arrives while the button is hidden, as it is during both animations.
    if (!detail::IsCloseButtonShown(*this)) return;
    if (PopupManager* popups = Nav::Popup()) popups->Close();
}

void PopupView::SetCloseButtonVisibility(bool willBeOpened) {
    detail::SetCloseButtonShown(*this, _closeButtonListener, willBeOpened);
}

void PopupView::OpeningAnimation() {
    detail::StartScaleTween(_scaleTween, Owner(), 1.0f, 0.3f, engine::Ease::OutBack)
        .OnComplete([self = engine::Ref<PopupView>(this)] {
            if (!self) return;
            self->OnOpened();
            // OnOpened can end up destroying the view, so the reference is tested again before the
            // button is touched.
            if (self) self->SetCloseButtonVisibility(true);
        });
}

void PopupView::ClosingAnimation() {
    detail::StartScaleTween(_scaleTween, Owner(), 0.3f, 0.2f, engine::Ease::InBack)
        .OnComplete([self = engine::Ref<PopupView>(this)] {
            if (!self) return;
            self->SetContentActive(false);
            self->OnClosed();
        });
}

}  // namespace VantorNavigation
