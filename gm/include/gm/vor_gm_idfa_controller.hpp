#pragma once
// The client's one place for the tracking-authorization question: the current status, whether and when
// to ask, the game's own overlay before the system prompt, and an event for every step. Where the
// platform needs no authorization the status stays NotNecessary and waiting callers go on at once.
#include <functional>
#include <memory>

#include "engine/event.hpp"
#include "gm/remote_variable.hpp"
#include "gm/tracking_authorization_platform.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorGmIDFAController {
public:
    VorGmIDFAController() = delete;

    static engine::StaticEvent<IDFAAuthorizationStatus> AuthorizationStatusChanged;
    static engine::StaticEvent<bool, bool> IDFACustomUiAuthorizationInitiated;       // (atStart, isInitial)
    static engine::StaticEvent<bool, bool, int> IDFANativeUiAuthorizationInitiated;  // (atStart, isInitial, count)

    static IDFAAuthorizationStatus AuthorizationStatus();
    // A change is kept and raises AuthorizationStatusChanged.
    static void SetAuthorizationStatus(IDFAAuthorizationStatus status);

    // The platform asked; the desktop one unless set. Reset on restart.
    static void SetPlatform(std::shared_ptr<TrackingAuthorizationPlatform> platform);
    static TrackingAuthorizationPlatform& Platform();

    // Keeps the callback; starts an attempt when one is due, otherwise runs the callback at once.
    static void TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback);
    // Shows the system prompt once ever, while "idfaAuthorizationEnabled" is on.
    static void RequestAuthorization(bool atStart, bool isInitial);
    // Whether the platform asks and the user has not answered yet.
    static bool IsAuthorizationNeeded();
    static void ExecuteCallback();

    static bool IDFAAuthorizationRequested();
    static bool IDFAAuthorizationInGameInitialShown();
    static int IDFAAuthorizationTotalTryCount();

    struct RemoteValues {
        RemoteInt _idfaAuthorizationInterval{"idfaAuthorizationInterval", 3};
        RemoteInt _idfaAuthorizationInitialThreshold{"idfaAuthorizationInitialThreshold", 1};
        RemoteBool _idfaAuthorizationEnabled{"idfaAuthorizationEnabled", true};
        RemoteBool _idfaAuthorizationWithCustomUi{"idfaAuthorizationWithCustomUi", false};
    };
    // Made on first use, after the management client exists.
    static RemoteValues& Remote();
    static const VantorUtilities::VorLog& Log();

private:
    static void Initialize();
    static void TriggerRequestAuthorization(bool atStart, bool isInitial);
};

}  // namespace VantorGM
