/*
 * Starts the SDK and, once it is ready, sets the tracking permission before it activates the app.
 * Initialize leads to AfterInitialization directly when the SDK is already running, otherwise
 * through the OnInitComplete callback. If the player has not answered the tracking prompt,
 * activation waits for the status change. The started flag and that subscription share one State,
 * which is renewed on restart.
 */
#include "analytics/vor_facebook_controller.hpp"

#include "analytics/sdks.hpp"
#include "engine/class_state.hpp"
#include "engine/event.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm_idfa_controller.hpp"

namespace VantorAnalytics {

using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGmIDFAController;

VantorUtilities::VorLog VorFacebookController::_log{"VorFacebookController", VantorUtilities::DebugLevels::Debug};

namespace {

struct State {
    bool started = false;
    engine::Subscription statusHandler;
};
State& S() {
    static State state;
    // A fresh State clears the started flag, so Initialize works again after a restart.
    static engine::ResetOnRestart reset([] { state = State{}; });
    return state;
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

bool AuthorizationNeeded() {
    return VorGmIDFAController::AuthorizationStatus() != IDFAAuthorizationStatus::NotNecessary;
}

void Activate() {
    AnalyticsSdks::Facebook().ActivateApp();
    VorFacebookController::_log.Info("Facebook activated");
}

void OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
    // One answer is enough: dropping the subscription keeps later status changes from activating
    // the app again.
    S().statusHandler.Reset();
    const bool enabled = status == IDFAAuthorizationStatus::Authorized;
    VorFacebookController::_log.Debug(std::string("FacebookAdvertiserTrackingEnabled: ") + TrueFalse(enabled));
    AnalyticsSdks::Facebook().SetAdvertiserTrackingEnabled(enabled);
    Activate();
}

void AfterInitialization() {
    auto& sdk = AnalyticsSdks::Facebook();
    if (AuthorizationNeeded()) {
        const auto status = VorGmIDFAController::AuthorizationStatus();
        if (status == IDFAAuthorizationStatus::NotDetermined) {
            VorFacebookController::_log.Debug("Wait for authorization!");
            if (!S().statusHandler)
                S().statusHandler =
                    VorGmIDFAController::AuthorizationStatusChanged.Subscribe(&OnAuthorizationStatusChanged);
            // Leaves without activating; OnAuthorizationStatusChanged does that once the answer
            // comes.
            return;
        }
        // Denied and Restricted both give false, yet the app is still activated below.
        const bool enabled = status == IDFAAuthorizationStatus::Authorized;
        VorFacebookController::_log.Debug(std::string("AdvertiserTrackingEnabled: ") + TrueFalse(enabled));
        sdk.SetAdvertiserTrackingEnabled(enabled);
    } else {
        sdk.SetAdvertiserTrackingEnabled(true);
    }
    Activate();
}

void OnInitComplete() {
    const bool initialized = AnalyticsSdks::Facebook().IsInitialized();
    VorFacebookController::_log.Debug(std::string("Facebook initialize result: ") + TrueFalse(initialized));
    if (initialized) {
        AfterInitialization();
    } else {
        VorFacebookController::_log.Error("Failed to Initialize the Facebook SDK");
    }
}

// Freezes game time while the SDK covers the game. Coming back sets the scale to 1, whatever it
// was before.
void OnHideUnity(bool isGameShown) { engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

}  // namespace

void VorFacebookController::Initialize() {
    if (S().started) return;
    // Set before Init, which may call back at once. It stays set if Init fails, so there is no
    // second try in the same run.
    S().started = true;
    auto& sdk = AnalyticsSdks::Facebook();
    if (sdk.IsInitialized()) {
        AfterInitialization();
        _log.Debug("Facebook SDK is already INITIALIZED!", "Initialize");
    } else {
        sdk.Init(&OnInitComplete, &OnHideUnity);
        _log.Debug("Initializing Facebook SDK", "Initialize");
    }
}

}  // namespace VantorAnalytics
