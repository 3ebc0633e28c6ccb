/*
 * Turns two signals from the management controllers into screens: a required update registers a
 * popup, and a request for tracking consent opens an overlay. The consent overlay never replaces
 * another one. If an overlay is active, the request waits on the overlay manager's Closed event,
 * with its flags and the wait itself held in file-level state that a restart clears. Nothing
 * reacts until Initialize has subscribed both handlers.
 */
#include "game/screens/common_ui_controller.hpp"

#include <memory>

#include "engine/class_state.hpp"
#include "game/screens/idfa_authorization_overlay.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "navigation/nav.hpp"

namespace Hushvale {

namespace {
// The flags of the latest tracking signal, and whether a wait for an overlay to close is on.
bool _openedAtStart = false;
bool _isInitial = false;
engine::Subscription g_closedHandler;
engine::Ref<VantorNavigation::OverlayManager> g_waitingOn;
engine::ResetOnRestart g_reset([] {
    _openedAtStart = false;
    _isInitial = false;
    g_closedHandler.Reset();
    g_waitingOn = {};
});
}  // namespace

void CommonUiController::Initialize() {
    VantorGM::VorGmControllerBase::UpdateRequired.Subscribe(&CommonUiController::OnUpdateRequired);
    VantorGM::VorGmIDFAController::IDFACustomUiAuthorizationInitiated.Subscribe(
        &CommonUiController::OnIDFACustomUiAuthorizationInitiated);
}

void CommonUiController::OnUpdateRequired() {
    if (auto* popups = VantorNavigation::Nav::Popup()) {
        popups->Register(VantorNavigation::CommonContentTypes::UpdateRequiredPopup,
                         VantorNavigation::NavigationType::Stack);
    }
}

void CommonUiController::OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial) {
    _openedAtStart = openedAtStart;
    _isInitial = isInitial;
    // Without an overlay manager the request is not queued; only its flags stay stored.
    auto* overlays = VantorNavigation::Nav::Overlay();
    if (overlays == nullptr) return;
    if (overlays->ActiveOverlayView() == nullptr) {
        OpenAuthorizationOverlay();
        return;
    }
    // One wait at a time: a later signal only updates the flags the wait will use.
    if (g_closedHandler && g_waitingOn.Get() == overlays) return;
    // Also reached when the running wait belongs to an earlier overlay manager: the reference no
    // longer matches, so the wait is set up again on the current one.
    g_waitingOn = engine::Ref<VantorNavigation::OverlayManager>(overlays);
    g_closedHandler = overlays->Closed.Subscribe(&CommonUiController::OnOverlayClosed);
}

void CommonUiController::OnOverlayClosed(const std::string&) {
    // Ending the wait before opening makes it one-shot; otherwise closing the authorization
    // overlay would itself open it again.
    g_closedHandler.Reset();
    g_waitingOn = {};
    OpenAuthorizationOverlay();
}

void CommonUiController::OpenAuthorizationOverlay() {
    auto* overlays = VantorNavigation::Nav::Overlay();
    if (overlays == nullptr) return;
    overlays->Open(std::make_shared<IDFAAuthorizationOverlayParams>(
        _openedAtStart, _isInitial, VantorNavigation::CommonContentTypes::IDFAAuthorizationOverlay, false, true, true));
}

}  // namespace Hushvale
