#pragma once
// The remote-settings provider of the client: settings of the registration answer, cached under "settings"
// in the preference store for offline starts.
#include <optional>

#include "engine/event.hpp"
#include "gm/game_settings.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_remote_settings_provider.hpp"

namespace VantorGM {

class VorGmRemoteSettings final : public VorRemoteSettingsProvider {
public:
    static constexpr const char* _remoteSettingsKey = "settings";

    VorGmRemoteSettings();
    ~VorGmRemoteSettings() override;

    bool HasKey(std::string_view key) const override;
    int GetInt(std::string_view key, int defaultValue) const override;
    float GetFloat(std::string_view key, float defaultValue) const override;
    bool GetBool(std::string_view key, bool defaultValue) const override;
    std::string GetString(std::string_view key, std::string defaultValue) const override;
    VantorUtilities::JsonDictionary GetObject(std::string_view key,
                                              VantorUtilities::JsonDictionary defaultValue) const override;
    std::vector<int> GetIntArray(std::string_view key, std::vector<int> defaultValue) const override;
    std::vector<float> GetFloatArray(std::string_view key, std::vector<float> defaultValue) const override;
    std::vector<std::string> GetStringArray(std::string_view key, std::vector<std::string> defaultValue) const override;

private:
    void ZelGmOnStatusChanged(InitializationStatus status);
    void ZelGmOnInitialized(const Parameters& parameters, const VorGmGameSettings& gameSettings);
    void TakeSettings(const std::string& text);
    void LoadCached();
    // The value under the key when settings were received; logs and gives null otherwise.
    const VantorUtilities::JsonValue* Lookup(std::string_view key, bool& present) const;

    std::optional<VantorUtilities::JsonDictionary> _settings = VantorUtilities::JsonDictionary{};
    bool _settingsSet = false;
    engine::Subscription _initialized;
    engine::Subscription _statusChanged;
};

}  // namespace VantorGM
