/*
 * Holds a popup back until its content is ready. OpenPopup may put up a loading overlay, then
 * starts two coroutines: one prepares the content, the other watches a deadline. When the content
 * finishes first, the timer is stopped, the overlay is closed, and the overlay's Closed event
 * leads to the real Open and its animation. When the deadline passes first, the popup closes
 * instead. _contentInitialized tells the handlers which of the two has happened.
 */
#include "navigation/async_popup_view.hpp"

#include <chrono>

#include "navigation/nav.hpp"
#include "routine_helpers.hpp"
#include "runtime/coroutine_controller.hpp"

namespace VantorNavigation {

using VantorUtilities::CoroutineController;

const VantorUtilities::VorLog& AsyncPopupView::_log() {
    static const VantorUtilities::VorLog log("AsyncPopupView", VantorUtilities::DebugLevels::Info);
    return log;
}

// InitializeContent runs as a member coroutine whose frame keeps using this object, so it has to
// be stopped before the object goes.
AsyncPopupView::~AsyncPopupView() { StopRoutines(); }

void AsyncPopupView::OnDestroy() {
    StopRoutines();
    StopWaitingForOverlay();
    PopupView::OnDestroy();
}

bool AsyncPopupView::CheckRequiredConditions(std::shared_ptr<AsyncPopupParams> /*asyncPopupParams*/) { return true; }

engine::Routine AsyncPopupView::InitializeContent() { co_yield engine::NextFrame{}; }

bool AsyncPopupView::OpenPopup(std::shared_ptr<VantorNavigation::PopupParams> popupParams) {
    _contentInitialized = false;
    _popupOpened = false;
    if (!popupParams) return false;
    auto asyncParams = std::dynamic_pointer_cast<AsyncPopupParams>(popupParams);
    const bool callerGaveAsync = asyncParams != nullptr;
    // Plain params are wrapped so the rest of the class can rely on the async fields. The
    // conditions check below still receives null in that case, which tells an override that the
    // caller gave no async params.
    if (!callerGaveAsync) asyncParams = std::make_shared<AsyncPopupParams>(*popupParams);
    PopupParams = asyncParams;
    Initialize(asyncParams);

    if (!CheckRequiredConditions(callerGaveAsync ? asyncParams : nullptr)) {
        Close();
        return false;
    }
    if (asyncParams->ShowLoadingOverlay) {
        if (OverlayManager* overlays = Nav::Overlay())
            overlays->Open(
                std::make_shared<OverlayParams>(asyncParams->LoadingOverlayContentType, false, false, false));
    }
    // A wait time of -1 moves the deadline to the largest time point, so the timer does not run
    // out. With 10, the popup closes about ten seconds from now if the content is still not ready.
    _toBeClosedAt = asyncParams->WaitTimeInSeconds == -1
                        ? engine::UtcClock::TimePoint::max()
                        : engine::Time::UtcNow() + std::chrono::seconds(asyncParams->WaitTimeInSeconds);

    _waitTimerCoroutine = CoroutineController::StartCoroutine(WaitTimer(engine::Ref<AsyncPopupView>(this)));
    _contentInitializationCoroutine = CoroutineController::StartCoroutine(
        InitializeContent(), false, [self = engine::Ref<AsyncPopupView>(this)](bool isStopped) {
            if (self) self->OnContentInitialized(isStopped);
        });
    return true;
}

engine::Routine AsyncPopupView::WaitTimer(engine::Ref<AsyncPopupView> self) {
    while (self) {
        // The clock is polled every 0.1 seconds, so closing can come slightly after the deadline.
        // The loop condition tests self again after the wait because the view may have been
        // destroyed meanwhile.
        if (engine::Time::UtcNow() > self->_toBeClosedAt) {
            _log().Info("Waiting timer has finished. Closing popup!");
            self->ClosePopup();
            co_return;
        }
        co_yield engine::WaitForSecondsRealtime{0.1f};
    }
}

void AsyncPopupView::OnContentInitialized(bool isStopped) {
    if (isStopped) return;
    // The timer goes first, so the deadline cannot close a popup whose content is already there.
    detail::StopIfRegistered(_waitTimerCoroutine);
    _contentInitialized = true;
    OverlayManager* overlays = Nav::Overlay();
    if (!PopupParams->ShowLoadingOverlay || overlays == nullptr || overlays->ActiveOverlayView() == nullptr) {
        // With no overlay to wait for, the handler is called directly, using the content type that
        // its own filter expects.
        OnLoadingOverlayClosed(PopupParams->LoadingOverlayContentType);
        return;
    }
    // Subscribing must come before Close: an overlay without animation reports closed inside that
    // call, and the popup would otherwise miss it.
    _loadingOverlayClosedWaitedOn = overlays->Closed.Subscribe(this, &AsyncPopupView::OnLoadingOverlayClosed);
    overlays->Close();
}

void AsyncPopupView::OnLoadingOverlayClosed(const std::string& contentType) {
    if (!PopupParams || contentType != PopupParams->LoadingOverlayContentType) return;
    StopWaitingForOverlay();
    if (!_contentInitialized) return;
    Open(std::static_pointer_cast<VantorNavigation::PopupParams>(PopupParams));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
}

void AsyncPopupView::StopWaitingForOverlay() { _loadingOverlayClosedWaitedOn.Reset(); }

void AsyncPopupView::StopRoutines() {
    detail::StopIfRegistered(_waitTimerCoroutine);
    detail::StopIfRegistered(_contentInitializationCoroutine);
}

void AsyncPopupView::ClosePopup() {
    // Closing before the content is ready also has to end the preparation and take the loading
    // overlay down, since OnContentInitialized will not get to do it.
    if (!_contentInitialized) {
        StopRoutines();
        if (OverlayManager* overlays = Nav::Overlay()) overlays->Close();
    }
    PopupView::Close();
    _contentInitialized = false;
}

void AsyncPopupView::OnOpened() {
    PopupView::OnOpened();
    _popupOpened = true;
}

void AsyncPopupView::CloseButtonClicked() {
    // Clicks are ignored until OnOpened has run, so the popup cannot be dismissed halfway through
    // its opening.
    if (!_popupOpened) return;
    PopupView::CloseButtonClicked();
}

}  // namespace VantorNavigation
