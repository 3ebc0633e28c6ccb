#include "gm/vor_remote_settings_provider.hpp"

#include "runtime/coroutine_controller.hpp"

namespace VantorGM {

VorRemoteSettingsProvider::VorRemoteSettingsProvider() = default;

void VorRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
    if (_isInitialized) {
        if (action) action();
        return;
    }
    Initialized.SubscribeOnce([action = std::move(action)](bool) {
        if (action) action();
    });
}

void VorRemoteSettingsProvider::SetRemoteSettingsReceived(bool isSuccess) {
    _isRemoteSettingsReceived = isSuccess;
    RemoteSettingsReceived.Raise(isSuccess);
    VantorUtilities::CoroutineController::DoAfterFixedUpdate(_life.Guard([this, isSuccess] {
        _isInitialized = true;
        Initialized.Raise(isSuccess);
    }),
                                                             "gmRemoteSettingsInitialization",
                                                             /*ignoreTimeScale=*/false);
}

}  // namespace VantorGM
