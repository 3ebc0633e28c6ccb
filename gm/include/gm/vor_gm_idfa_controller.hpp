#pragma once
// The tracking-authorization facts the rest of the client listens to. A desktop never needs the question
// asked: the status stays NotNecessary and the events are raised only by a platform that prompts.
#include "engine/event.hpp"

namespace VantorGM {

enum class IDFAAuthorizationStatus { NotNecessary = -1, NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class VorGmIDFAController {
public:
    VorGmIDFAController() = delete;

    static engine::StaticEvent<IDFAAuthorizationStatus> AuthorizationStatusChanged;
    static engine::StaticEvent<bool, bool> IDFACustomUiAuthorizationInitiated;       // (atStart, isInitial)
    static engine::StaticEvent<bool, bool, int> IDFANativeUiAuthorizationInitiated;  // (atStart, isInitial, count)

    static IDFAAuthorizationStatus AuthorizationStatus();
    // A change is stored and raises AuthorizationStatusChanged.
    static void SetAuthorizationStatus(IDFAAuthorizationStatus status);
};

}  // namespace VantorGM
