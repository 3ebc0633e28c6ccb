#pragma once
// The operating system's tracking-authorization facility as the client sees it. A desktop never needs
// the question asked; a phone that does answers the prompt later, on the frame thread.
#include <functional>
#include <memory>

namespace VantorGM {

enum class IDFAAuthorizationStatus { NotNecessary = -1, NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class TrackingAuthorizationPlatform {
public:
    virtual ~TrackingAuthorizationPlatform() = default;
    // Whether this platform asks the user before the advertising id may be used for tracking.
    virtual bool RequiresAuthorization() const = 0;
    // The status the system holds now (NotNecessary where nothing is required).
    virtual IDFAAuthorizationStatus CurrentStatus() const = 0;
    // Shows the system prompt; the answer comes back through answered, never inside this call.
    virtual void ShowPrompt(std::function<void(IDFAAuthorizationStatus)> answered) = 0;
};

class DesktopTrackingAuthorization final : public TrackingAuthorizationPlatform {
public:
    bool RequiresAuthorization() const override { return false; }
    IDFAAuthorizationStatus CurrentStatus() const override { return IDFAAuthorizationStatus::NotNecessary; }
    void ShowPrompt(std::function<void(IDFAAuthorizationStatus)>) override {}
};

}  // namespace VantorGM
