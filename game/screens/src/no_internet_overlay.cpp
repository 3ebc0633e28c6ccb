/*
 * Puts an overlay up when the connection is lost and takes it down when it returns.
 * OpenWhenConnectionLost installs the listener that opens it; from Open until Close or OnDestroy
 * the overlay holds its own subscription, through which it closes itself.
 */
#include "game/screens/no_internet_overlay.hpp"

#include "navigation/nav.hpp"
#include "runtime/internet_connection_controller.hpp"

namespace Hushvale {

using VantorUtilities::InternetConnectionController;

void NoInternetOverlay::Open(std::shared_ptr<VantorNavigation::OverlayParams> overlayParams) {
    OverlayView::Open(std::move(overlayParams));
    // Opening again without a Close in between must not subscribe twice, or one status change
    // would be handled twice.
    if (!_statusHandler)
        _statusHandler =
            InternetConnectionController::StatusChanged.Subscribe(this, &NoInternetOverlay::OnStatusChanged);
}

void NoInternetOverlay::Close() {
    OverlayView::Close();
    _statusHandler.Reset();
}

void NoInternetOverlay::OnDestroy() {
    _statusHandler.Reset();
    OverlayView::OnDestroy();
}

void NoInternetOverlay::OpenWhenConnectionLost() {
    InternetConnectionController::StatusChanged.Subscribe([](bool hasConnection) {
        if (hasConnection) return;
        auto* overlays = VantorNavigation::Nav::Overlay();
        // A loss reported while another overlay is active is dropped, not queued.
        if (overlays == nullptr || overlays->ActiveOverlayView() != nullptr) return;
        overlays->Open(VantorNavigation::CommonContentTypes::NoInternetOverlay);
    });
}

void NoInternetOverlay::OnStatusChanged(bool hasConnection) {
    if (!hasConnection) return;
    // Through the manager when this is its active overlay, so it knows the overlay is gone.
    if (auto* overlays = VantorNavigation::Nav::Overlay(); overlays && overlays->ActiveOverlayView() == this) {
        overlays->Close();
    } else {
        CloseOverlay();
    }
}

}  // namespace Hushvale
