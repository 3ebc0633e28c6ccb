/*
 * Shows and hides an overlay, with a scale animation when enabled. The close button appears after
 * opening is reported and is hidden before closing begins. With animation, opened and closed are
 * reported when the tween completes; without it, they are reported within the call.
 */
#include "navigation/overlay_view.hpp"

#include "navigation/nav.hpp"
#include "view_helpers.hpp"

namespace VantorNavigation {

void OverlayView::OnDestroy() {
    _closeButtonListener.Reset();
    _scaleTween.Kill();
}

void OverlayView::OpenOverlay(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) {
    OverlayParams = overlayParams;
    Open(std::move(overlayParams));
    SetCloseButtonVisibility(false);
    // A closing tween may still be running. Left alive, its completion would deactivate the
    // reopened overlay and report it closed. The scale is reset as well, because the path without
    // animation relies on full size.
    _scaleTween.Kill();
    detail::SetUniformScale(Owner(), 1.0f);
    if (!AnimationEnabled()) {
        FinishOpening();
        return;
    }
    detail::SetUniformScale(Owner(), 0.3f);
    detail::StartScaleTween(_scaleTween, Owner(), 1.0f, 0.3f, engine::Ease::OutBack)
        .OnComplete([self = engine::Ref<OverlayView>(this)] {
            if (self) self->FinishOpening();
        });
}

void OverlayView::FinishOpening() {
    // Listeners of OnOpened may destroy the overlay, so it is tested before being touched again.
    engine::Ref<OverlayView> self(this);
    OnOpened();
    if (self) SetCloseButtonVisibility(true);
}

void OverlayView::Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) {
    Initialize(std::move(overlayParams));
    InternalActivateContent();
}

void OverlayView::Close() {
    SetCloseButtonVisibility(false);
    if (!AnimationEnabled()) {
        _scaleTween.Kill();
        SetContentActive(false);
        OnClosed();
        return;
    }
    detail::StartScaleTween(_scaleTween, Owner(), 0.3f, 0.2f, engine::Ease::InBack)
        .OnComplete([self = engine::Ref<OverlayView>(this)] {
            if (!self) return;
            self->SetContentActive(false);
            self->OnClosed();
        });
}

void OverlayView::CloseButtonClicked() {
    if (!detail::IsCloseButtonShown(*this)) return;
    // Goes through the manager rather than closing directly, so that Closing is announced.
    if (OverlayManager* overlays = Nav::Overlay()) overlays->Close();
}

void OverlayView::SetCloseButtonVisibility(bool willBeOpened) {
    detail::SetCloseButtonShown(*this, _closeButtonListener, willBeOpened);
}

}  // namespace VantorNavigation
