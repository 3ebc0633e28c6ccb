#include "gm/remote_variable.hpp"

#include "gm/vor_gm.hpp"
#include "gm/vor_remote_settings_provider.hpp"
#include "text_form.hpp"

namespace VantorGM {

RemoteVariable::RemoteVariable(std::string key) : RemoteKey(std::move(key)) {}

RemoteVariable::~RemoteVariable() = default;

void RemoteVariable::Bind() {
    if (RemoteKey.empty()) return;  // a plain constant
    TryUpdateValue(false);
    _subscription = VorGm::RemoteSettings().RemoteSettingsReceived.Subscribe([this](bool ok) { TryUpdateValue(ok); });
}

void RemoteVariable::TryUpdateValue(bool) {
    VorRemoteSettingsProvider& provider = VorGm::RemoteSettings();
    if (!provider.IsRemoteSettingsReceived()) return;
    if (!provider.HasKey(RemoteKey)) {
        _log.Error("Key: '" + RemoteKey + "' does not exist in ZelRemoteSettings.");
        return;
    }
    // The value and the flag are set before the event, so handlers see the new state. During
    // construction nobody can have subscribed yet; IsUpdated then tells that a value was taken.
    UpdateValue();
    IsUpdated = true;
    ValueUpdated.Raise();
}

RemoteInt::RemoteInt(std::string key, int defaultValue) : RemoteValue(std::move(key), defaultValue) { Bind(); }
std::string RemoteInt::ConvertToString() const { return std::to_string(Value); }
void RemoteInt::UpdateValue() { Value = VorGm::RemoteSettings().GetInt(RemoteKey, 0); }

RemoteBool::RemoteBool(std::string key, bool defaultValue) : RemoteValue(std::move(key), defaultValue) { Bind(); }
std::string RemoteBool::ConvertToString() const { return Value ? "True" : "False"; }
void RemoteBool::UpdateValue() { Value = VorGm::RemoteSettings().GetBool(RemoteKey, false); }

RemoteFloat::RemoteFloat(std::string key, float defaultValue) : RemoteValue(std::move(key), defaultValue) { Bind(); }
std::string RemoteFloat::ConvertToString() const { return InvariantNumber(Value); }
void RemoteFloat::UpdateValue() { Value = VorGm::RemoteSettings().GetFloat(RemoteKey, 0.0f); }

RemoteString::RemoteString(std::string key, std::string defaultValue)
    : RemoteValue(std::move(key), std::move(defaultValue)) {
    Bind();
}
std::string RemoteString::ConvertToString() const { return Value; }
void RemoteString::UpdateValue() { Value = VorGm::RemoteSettings().GetString(RemoteKey, ""); }

}  // namespace VantorGM
