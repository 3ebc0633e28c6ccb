/*
 * Decides when to ask for permission to track, shows the request through a replaceable platform
 * object and announces the answer. An attempt is counted, checked against the remote threshold and
 * interval, and then goes either to the game's own screen or directly to the system prompt. State
 * of the current run sits in one static block, while the request flag, the shown flag and the
 * attempt count are kept in the preferences across runs.
 */
#include "gm/vor_gm_idfa_controller.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/preferences.hpp"

namespace VantorGM {

namespace {

constexpr const char* kRequestedKey = "idfaAuthorizationRequested";
constexpr const char* kInitialShownKey = "idfaAuthorizationInGameInitialShown";
constexpr const char* kTryCountKey = "idfaAuthorizationTotalTryCount";

// Kept together so that an engine restart can put everything back to its defaults with one
// assignment.
struct State {
    IDFAAuthorizationStatus status = IDFAAuthorizationStatus::NotNecessary;
    std::shared_ptr<TrackingAuthorizationPlatform> platform;
    std::unique_ptr<VorGmIDFAController::RemoteValues> remote;
    std::function<void()> callback;
    bool initialized = false;
};
State g_state;
engine::ResetOnRestart g_reset([] { g_state = State{}; });

bool StoredFlag(const char* key) { return engine::Prefs().GetInt(key, 0) == 1; }
void StoreFlag(const char* key) { engine::Prefs().SetInt(key, 1); }

}  // namespace

engine::StaticEvent<IDFAAuthorizationStatus> VorGmIDFAController::AuthorizationStatusChanged;
engine::StaticEvent<bool, bool> VorGmIDFAController::IDFACustomUiAuthorizationInitiated;
engine::StaticEvent<bool, bool, int> VorGmIDFAController::IDFANativeUiAuthorizationInitiated;

const VantorUtilities::VorLog& VorGmIDFAController::Log() {
    static const VantorUtilities::VorLog log{"VorGmIDFAController", VantorUtilities::DebugLevels::Debug};
    return log;
}

IDFAAuthorizationStatus VorGmIDFAController::AuthorizationStatus() { return g_state.status; }

// Handlers hear only of real changes. Initialize writes the status directly, so the first reading
// raises no event.
void VorGmIDFAController::SetAuthorizationStatus(IDFAAuthorizationStatus status) {
    if (g_state.status == status) return;
    g_state.status = status;
    AuthorizationStatusChanged.Raise(status);
}

void VorGmIDFAController::SetPlatform(std::shared_ptr<TrackingAuthorizationPlatform> platform) {
    g_state.platform = std::move(platform);
    // Makes the next Initialize read the status again, this time from the new platform.
    g_state.initialized = false;
}

// Falls back to the desktop implementation on first use, so callers get a valid reference even
// when no platform was set.
TrackingAuthorizationPlatform& VorGmIDFAController::Platform() {
    if (!g_state.platform) g_state.platform = std::make_shared<DesktopTrackingAuthorization>();
    return *g_state.platform;
}

VorGmIDFAController::RemoteValues& VorGmIDFAController::Remote() {
    if (!g_state.remote) g_state.remote = std::make_unique<RemoteValues>();
    return *g_state.remote;
}

void VorGmIDFAController::Initialize() {
    if (g_state.initialized) return;
    g_state.initialized = true;
    Remote();
    // The system's answer from an earlier run holds; a platform without the question keeps NotNecessary.
    if (Platform().RequiresAuthorization()) g_state.status = Platform().CurrentStatus();
}

bool VorGmIDFAController::IDFAAuthorizationRequested() { return StoredFlag(kRequestedKey); }
bool VorGmIDFAController::IDFAAuthorizationInGameInitialShown() { return StoredFlag(kInitialShownKey); }
int VorGmIDFAController::IDFAAuthorizationTotalTryCount() { return engine::Prefs().GetInt(kTryCountKey, 0); }

// Asking makes sense only while the system has no answer, no earlier run has sent the request, and
// the remote values allow it.
bool VorGmIDFAController::IsAuthorizationNeeded() {
    if (!Platform().RequiresAuthorization()) {
        Log().Debug("Request Authorization is ONLY avaliable in iOS");
        return false;
    }
    Initialize();
    return g_state.status == IDFAAuthorizationStatus::NotDetermined && !IDFAAuthorizationRequested() &&
           Remote()._idfaAuthorizationEnabled;
}

void VorGmIDFAController::TryToInitiateAuthorization(bool overrideInterval, bool atStart,
                                                     std::function<void()> callback) {
    // Replaces a callback still held from an earlier attempt, as there is room for one.
    g_state.callback = std::move(callback);
    if (!IsAuthorizationNeeded()) {
        ExecuteCallback();
        return;
    }
    // Only attempts that pass the check above are counted. The count is saved even when this one
    // turns out not to be due, since that is how the threshold is reached.
    const int count = IDFAAuthorizationTotalTryCount() + 1;
    engine::Prefs().SetInt(kTryCountKey, count);
    // The first showing waits for the initial threshold of attempts; later ones come every interval
    // attempts after it. An overridden interval (the attempt at start) is always due.
    const bool isInitial = !IDFAAuthorizationInGameInitialShown();
    const int threshold = Remote()._idfaAuthorizationInitialThreshold;
    // At least 1, because a remote value of 0 would make the remainder below divide by zero.
    const int interval = std::max(1, static_cast<int>(Remote()._idfaAuthorizationInterval));
    // With threshold 3 and interval 2 the first showing comes at attempt 3. Attempt 4 is skipped
    // (1 % 2 is 1), and attempts 5 and 7 are due.
    const bool due =
        overrideInterval || (isInitial ? count >= threshold : count > threshold && (count - threshold) % interval == 0);
    Log().Debug("Authorization try " + std::to_string(count) + (due ? ": asking" : ": not due"));
    if (!due) {
        ExecuteCallback();
        return;
    }
    if (isInitial) StoreFlag(kInitialShownKey);
    TriggerRequestAuthorization(atStart, isInitial);
}

void VorGmIDFAController::TriggerRequestAuthorization(bool atStart, bool isInitial) {
    // With a custom screen this only raises the event. The system prompt appears when
    // RequestAuthorization is called, and the stored callback stays held until then.
    if (Remote()._idfaAuthorizationWithCustomUi) {
        IDFACustomUiAuthorizationInitiated.Raise(atStart, isInitial);
        return;
    }
    RequestAuthorization(atStart, isInitial);
}

void VorGmIDFAController::RequestAuthorization(bool atStart, bool isInitial) {
    Initialize();
    if (!Remote()._idfaAuthorizationEnabled || IDFAAuthorizationRequested()) return;
    // Stored before the prompt appears, so the request is made once even if the application ends
    // before the answer.
    StoreFlag(kRequestedKey);
    if (!Platform().RequiresAuthorization()) return;
    IDFANativeUiAuthorizationInitiated.Raise(atStart, isInitial, IDFAAuthorizationTotalTryCount());
    Platform().ShowPrompt([](IDFAAuthorizationStatus answer) {
        SetAuthorizationStatus(answer);
        ExecuteCallback();
    });
}

// The callback is taken out of the shared state before it runs. It can then start a new attempt
// and store another callback without that one being wiped afterwards.
void VorGmIDFAController::ExecuteCallback() {
    auto callback = std::move(g_state.callback);
    g_state.callback = nullptr;
    if (callback) callback();
}

}  // namespace VantorGM
