#pragma once
// Remote settings: key-value pairs the tracker hands out with the registration answer, with typed look-ups.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "runtime/json.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorRemoteSettingsProvider {
public:
    VorRemoteSettingsProvider();
    virtual ~VorRemoteSettingsProvider() = default;
    VorRemoteSettingsProvider(const VorRemoteSettingsProvider&) = delete;
    VorRemoteSettingsProvider& operator=(const VorRemoteSettingsProvider&) = delete;

    // One fixed step after settings were set.
    engine::Event<bool> Initialized;
    // At once when settings are set.
    engine::Event<bool> RemoteSettingsReceived;
    VantorUtilities::VorLog Log{"VorRemoteSettingsProvider", VantorUtilities::DebugLevels::Info};

    bool IsInitialized() const { return _isInitialized; }
    bool IsRemoteSettingsReceived() const { return _isRemoteSettingsReceived; }

    // Runs now when initialized; otherwise once, at the next Initialized, whatever its outcome.
    void DoAfterInitialized(std::function<void()> action);

    virtual bool HasKey(std::string_view key) const = 0;
    virtual int GetInt(std::string_view key, int defaultValue) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue) const = 0;
    virtual bool GetBool(std::string_view key, bool defaultValue) const = 0;
    virtual std::string GetString(std::string_view key, std::string defaultValue) const = 0;
    virtual VantorUtilities::JsonDictionary GetObject(std::string_view key,
                                                      VantorUtilities::JsonDictionary defaultValue) const = 0;
    virtual std::vector<int> GetIntArray(std::string_view key, std::vector<int> defaultValue) const = 0;
    virtual std::vector<float> GetFloatArray(std::string_view key, std::vector<float> defaultValue) const = 0;
    virtual std::vector<std::string> GetStringArray(std::string_view key,
                                                    std::vector<std::string> defaultValue) const = 0;

protected:
    void SetRemoteSettingsReceived(bool isSuccess);

private:
    bool _isInitialized = false;
    bool _isRemoteSettingsReceived = false;
    engine::Lifetime _life;
};

}  // namespace VantorGM
