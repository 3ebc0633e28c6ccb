/*
 * Feeds the attribution SDK the device's identity, receives its callbacks as the listener and
 * sends the client's own events back through it. Start subscribes to the authorization events,
 * registers the listener and then starts the SDK, in that order, because conversion data may
 * arrive during the start. A successful delivery is trimmed, stored on a first launch and reduced
 * to its status, which settles the deep link check. Reports that need the client's configuration
 * wait until the client is initialized. The details of the last native prompt are shared through a
 * static state.
 */
#include "analytics/vor_gm_apps_flyer_controller.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/preferences.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "gm/vor_gm_reporting.hpp"
#include "runtime/device_utility.hpp"

namespace VantorAnalytics {

using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGm;
using VantorGM::VorGmIDFAController;

namespace {

// From the last native prompt; class-level, so a restart forgets them.
struct PromptState {
    // Until a native prompt is announced, these defaults are what an authorization report carries:
    // AtStart False, IsInitial False and Count 0.
    bool isAuthorizationInitiatedAtStart = false;
    int authorizationCount = 0;
    bool isInitialAuthorization = false;
};
PromptState& Prompt() {
    static PromptState state;
    static engine::ResetOnRestart reset([] { state = PromptState{}; });
    return state;
}

// These names are sent as the "Result" of authorization events, so changing one changes the
// reported data.
const char* StatusName(IDFAAuthorizationStatus status) {
    switch (status) {
        case IDFAAuthorizationStatus::NotNecessary: return "NotNecessary";
        case IDFAAuthorizationStatus::NotDetermined: return "NotDetermined";
        case IDFAAuthorizationStatus::Restricted: return "Restricted";
        case IDFAAuthorizationStatus::Denied: return "Denied";
        case IDFAAuthorizationStatus::Authorized: return "Authorized";
    }
    return "NotNecessary";
}

// The platforms that ask have a status other than NotNecessary from the start.
bool AuthorizationNeeded() {
    return VorGmIDFAController::AuthorizationStatus() != IDFAAuthorizationStatus::NotNecessary;
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// The stored facts live with the client's configuration; before it exists, in the same preference keys.
std::string SavedDeviceId() {
    return VorGm::Config() ? VorGm::Config()->SavedDeviceId() : engine::Prefs().GetString("gmDeviceId", "");
}
void StoreConversionData(const std::string& json) {
    if (VorGm::Config()) {
        VorGm::Config()->SetConversionData(json);
    } else {
        engine::Prefs().SetString("gmConversionData", json);
    }
}
// A missing key reads as 0, so the attribution counts as not yet updated.
bool IsAttributionUpdated() {
    return VorGm::Config() ? VorGm::Config()->IsAttributionUpdated()
                           : engine::Prefs().GetInt("gmIsAttributionUpdated", 0) == 1;
}

}  // namespace

VantorUtilities::VorLog VorGMAppsFlyerController::Log{"VorGMAppsFlyerController", VantorUtilities::DebugLevels::Debug};

// Names are compared exactly, and only with the top-level keys of the conversion data. The list
// holds "is_first_launch", so that field has to be read before trimming; "af_status" is not in it
// and survives.
const std::vector<std::string>& VorGMAppsFlyerController::DefaultExcludedFields() {
    static const std::vector<std::string> fields{"click_time",     "is_branded_link",   "ts",
                                                 "agency",         "http_referrer",     "af_cpi",
                                                 "cost_cents_USD", "is_universal_link", "install_time",
                                                 "iscache",        "af_click_lookback", "af_r",
                                                 "clickid",        "is_first_launch",   "redirect_response_data",
                                                 "orig_cost",      "match_type",        "retargeting_conversion_type",
                                                 "af_message"};
    return fields;
}

VorGMAppsFlyerController::VorGMAppsFlyerController(std::string developerKey)
    : _excludedFieldList(DefaultExcludedFields()), _developerKey(std::move(developerKey)) {}

VorGMAppsFlyerController::~VorGMAppsFlyerController() = default;

void VorGMAppsFlyerController::Start() {
    engine::DontDestroyOnLoad(&Owner());
    if (AuthorizationNeeded()) {
        // Only an undecided status is worth waiting for. The prompt handler below is set on every
        // platform that asks, whatever the status is now.
        if (VorGmIDFAController::AuthorizationStatus() == IDFAAuthorizationStatus::NotDetermined)
            _statusHandler = VorGmIDFAController::AuthorizationStatusChanged.Subscribe(
                this, &VorGMAppsFlyerController::OnAuthorizationStatusChanged);
        _nativeUiHandler = VorGmIDFAController::IDFANativeUiAuthorizationInitiated.Subscribe(
            this, &VorGMAppsFlyerController::OnNativeUiAuthorizationInitiated);
    }
    auto& sdk = AnalyticsSdks::AppsFlyer();
    sdk.SetIsDebug(false);
    std::string deviceId = SavedDeviceId();
    if (deviceId.empty()) deviceId = VantorUtilities::DeviceUtility::GetDeviceUniqueId();
    Log.Debug("Device ID: " + deviceId);
    sdk.SetCustomerUserId(VantorUtilities::DeviceUtility::GetDeviceUniqueId());
    const std::string appId = engine::Device().ApplicationIdentifier();
    if (appId.empty()) {
        Log.Warning("Appsflyer cannot be initialized since AndroidId cannot be found in the project.");
    } else {
        sdk.SetCollectAndroidId(true);
        // Registers this object as the listener, so it must come before StartSdk, which can
        // deliver the conversion data at once.
        sdk.InitSdk(_developerKey, appId, this);
    }
    sdk.StartSdk();
    VantorGM::VorGmControllerBase::DoAfterInitialized([self = engine::Ref<VorGMAppsFlyerController>(this)] {
        // The client may become ready after this component is gone, so the reference is checked
        // before use.
        if (!self) return;
        const auto* config = VorGm::Config();
        // Without a configuration, or in a later session, no "FirstSession" is sent.
        if (config == nullptr || !config->IsFirstSession()) return;
        Log.Debug("Sending first session report...");
        self->Report("FirstSession", {{"Source", config->GetNonEmptyRefSource()}});
        Log.Debug("First session report sent!");
    });
}

// Ends both subscriptions with the component, so authorization events no longer call into it.
void VorGMAppsFlyerController::OnDestroy() {
    _statusHandler.Reset();
    _nativeUiHandler.Reset();
}

void VorGMAppsFlyerController::SetIsDeeplinkCheckCompleted(bool value) {
    _isDeeplinkCheckCompleted = value;
    // _afStatus must be set before this point, as its emptiness decides the argument: "Organic"
    // raises true, an empty status raises false. Setting true again raises the event again.
    if (value) DeeplinkCheckCompleted.Raise(!_afStatus.empty());
}

void VorGMAppsFlyerController::Report(const std::string& eventName, const EventValues& eventValues) {
    AnalyticsSdks::AppsFlyer().SendEvent(eventName, eventValues);
}

// The level is part of the name and not a value: level 5 sends "level_reached_5" with no values.
void VorGMAppsFlyerController::SendLevelReachedEvent(int level) {
    Log.Debug("Sending level reached event: " + std::to_string(level));
    Report("level_reached_" + std::to_string(level), {});
}

std::string VorGMAppsFlyerController::DictToStr(const VantorUtilities::JsonDictionary& map) {
    return AnalyticsSdks::AppsFlyer().ToJson(map);
}

// Works in a fixed order: read the first-launch flag, trim the map, add the SDK's id, store the
// copy, then pass on the status.
void VorGMAppsFlyerController::onConversionDataSuccess(const std::string& conversionData) {
    auto& sdk = AnalyticsSdks::AppsFlyer();
    Log.Debug("didReceiveConversionData " + conversionData);
    const std::string appsFlyerId = sdk.GetAppsFlyerId();
    Log.Debug("AppsFlyerId: " + appsFlyerId);
    auto map = sdk.CallbackStringToDictionary(conversionData);
    // Only a JSON boolean can set this; a missing field or the text "true" leaves it false, and
    // nothing is stored.
    bool isFirstLaunch = false;
    if (const auto* value = VantorUtilities::FindIn(map, "is_first_launch"))
        if (const bool* flag = value->AsBool()) isFirstLaunch = *flag;
    std::erase_if(map, [this](const auto& entry) {
        return std::find(_excludedFieldList.begin(), _excludedFieldList.end(), entry.first) != _excludedFieldList.end();
    });
    // An id that came with the data is kept; the SDK's own is added only when there is none.
    if (VantorUtilities::FindIn(map, "appsFlyerId") == nullptr) map.emplace_back("appsFlyerId", appsFlyerId);
    // Later launches skip this, so they do not overwrite the copy stored on the first one.
    if (isFirstLaunch) {
        Log.Debug("First Launch, writing conversion data");
        StoreConversionData(DictToStr(map));
    }
    // Stays empty when the data has no "af_status", and the check then completes with false.
    std::string afStatus;
    if (const auto* value = VantorUtilities::FindIn(map, "af_status"))
        afStatus = VantorUtilities::Json::TextForm(*value);
    SetAttribution(afStatus);
}

void VorGMAppsFlyerController::SetAttribution(const std::string& afStatus) {
    // Stored first, because IsDeeplinkSession and the completion event below both read it.
    // "Non-organic" counts as a deep link session, "Organic" does not.
    _afStatus = afStatus;
    Log.Info(IsDeeplinkSession() ? "Valid Deeplink is FOUND!" : "Valid deeplink could NOT be found!");
    if (IsAttributionUpdated()) {
        Log.Debug("Attribution is ALREADY updated!");
    } else {
        // The update waits for the client, but the deep link check does not wait for the update:
        // it completes below in either case.
        VorGm::DoAfterInitialized([] { VantorGM::VorGmReporting::UpdatePlayerAttribution(); });
    }
    SetIsDeeplinkCheckCompleted(true);
}

// Only logs: the status stays as it was and DeeplinkCheckCompleted is not raised from here.
void VorGMAppsFlyerController::onConversionDataFail(const std::string& error) {
    Log.Debug("didReceiveConversionDataWithError " + error);
}

// Changes neither the status nor the deep link check; those follow the conversion data alone.
void VorGMAppsFlyerController::onAppOpenAttribution(const std::string& attributionData) {
    Log.Debug("onAppOpenAttribution " + attributionData);
    (void)AnalyticsSdks::AppsFlyer().CallbackStringToDictionary(attributionData);
}

void VorGMAppsFlyerController::onAppOpenAttributionFailure(const std::string& error) {
    Log.Debug("onAppOpenAttributionFailure " + error);
}

void VorGMAppsFlyerController::OnNativeUiAuthorizationInitiated(bool atStart, bool isInitial, int count) {
    // The details are saved before reporting, because ReportAuthorization reads them from the
    // shared state and not from arguments.
    auto& prompt = Prompt();
    prompt.isAuthorizationInitiatedAtStart = atStart;
    prompt.isInitialAuthorization = isInitial;
    prompt.authorizationCount = count;
    ReportAuthorization("Initiated");
}

// The subscription is kept after the first answer, so each later status change is reported too.
void VorGMAppsFlyerController::OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
    Log.Debug(std::string("Report Authorization status: ") + StatusName(status));
    ReportAuthorization(StatusName(status));
}

void VorGMAppsFlyerController::ReportAuthorization(const std::string& result) {
    // The result is captured by value, since the action may run long after the caller's string is
    // gone. The prompt's details are read when the action runs, so they are those of the latest
    // prompt at that time.
    VorGm::DoAfterInitialized([self = engine::Ref<VorGMAppsFlyerController>(this), result] {
        if (!self) return;
        const auto* config = VorGm::Config();
        // Without a configuration both test fields are sent as "0", so the event keeps the same
        // set of fields.
        const std::string abTestId = std::to_string(config ? config->AbTestId : 0);
        const std::string abTestGroup = std::to_string(config ? config->AbTestGroup : 0);
        const auto& prompt = Prompt();
        const std::string count = std::to_string(prompt.authorizationCount);
        Log.Debug("ATTNativeOverlay event Reported!\nAbTestId: " + abTestId + "\nAbTestGroup: " + abTestGroup +
                  "\nResult: " + result + "\nAtStart: " + TrueFalse(prompt.isAuthorizationInitiatedAtStart) +
                  "\nIsInitial: " + TrueFalse(prompt.isInitialAuthorization) + "\nCount: " + count);
        // The SDK takes text only, so numbers go as decimal text and flags as "True" or "False".
        self->Report("ATTNativeOverlay", {{"AbTestId", abTestId},
                                          {"AbTestGroup", abTestGroup},
                                          {"Result", result},
                                          {"AtStart", TrueFalse(prompt.isAuthorizationInitiatedAtStart)},
                                          {"IsInitial", TrueFalse(prompt.isInitialAuthorization)},
                                          {"Count", count}});
    });
}

}  // namespace VantorAnalytics
