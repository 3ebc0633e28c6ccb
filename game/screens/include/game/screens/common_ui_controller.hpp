#pragma once
// Reacts to the management client's signals: an outdated build gets the update popup, and the tracking
// controller's custom-overlay signal opens the tracking overlay, after any overlay already up.
#include <string>

namespace Hushvale {

class CommonUiController {
public:
    CommonUiController() = delete;

    // Once when the application starts; the subscriptions end with the run.
    static void Initialize();

    static void OnUpdateRequired();
    static void OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial);

private:
    static void OpenAuthorizationOverlay();
    static void OnOverlayClosed(const std::string& contentType);
};

}  // namespace Hushvale
