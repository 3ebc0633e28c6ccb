#include "gm/vor_gm_idfa_controller.hpp"

#include "engine/class_state.hpp"

namespace VantorGM {

namespace {
IDFAAuthorizationStatus g_status = IDFAAuthorizationStatus::NotNecessary;
engine::ResetOnRestart g_reset([] { g_status = IDFAAuthorizationStatus::NotNecessary; });
}  // namespace

engine::StaticEvent<IDFAAuthorizationStatus> VorGmIDFAController::AuthorizationStatusChanged;
engine::StaticEvent<bool, bool> VorGmIDFAController::IDFACustomUiAuthorizationInitiated;
engine::StaticEvent<bool, bool, int> VorGmIDFAController::IDFANativeUiAuthorizationInitiated;

IDFAAuthorizationStatus VorGmIDFAController::AuthorizationStatus() { return g_status; }

void VorGmIDFAController::SetAuthorizationStatus(IDFAAuthorizationStatus status) {
    if (g_status == status) return;
    g_status = status;
    AuthorizationStatusChanged.Raise(status);
}

}  // namespace VantorGM
