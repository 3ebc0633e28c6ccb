#pragma once
// The per-run configuration of the management client and its persistent facts in the preference store.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorGmConfig {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Raised when a real advertising id arrives (not the all-zero id of refused tracking).
    static engine::StaticEvent<> AdvertisingIdReceived;
    static constexpr std::string_view kRefusedAdvertisingId = "00000000-0000-0000-0000-000000000000";

    // Reads or creates the device id and the first-run marker, and asks the device for the advertising id.
    VorGmConfig(int gameId, std::string secretKey);
    ~VorGmConfig();
    VorGmConfig(const VorGmConfig&) = delete;
    VorGmConfig& operator=(const VorGmConfig&) = delete;

    int GameId() const { return _gameId; }
    // Sent with every request; never written to the log.
    const std::string& SecretKey() const { return _secretKey; }
    bool IsAdvertisingIdReceived() const { return _isAdvertisingIdReceived; }
    const std::string& DeviceId() const { return _deviceId; }
    const std::string& DeviceModel() const { return _deviceModel; }
    const std::string& DeviceOs() const { return _deviceOs; }
    const std::string& Language() const { return _language; }
    bool IsFirstSession() const { return _isFirstSession; }

    int AbTestId = 0;
    int AbTestGroup = 0;

    // 1 on iOS, 2 on Android, otherwise VorGm::SimulatePlatform.
    int PlatformId() const;
    std::uint8_t Environment() const { return 3; }
    // The application version read as a decimal number (its leading major.minor).
    float ClientVersion() const;
    // The application version as the tracker gets it: the text as written.
    std::string ClientVersionText() const;
    // Whole days from the first launch day (midnight, UTC) to now.
    int UserAge() const;

    // Stored facts.
    std::string AdvertisingId() const;
    void SetAdvertisingId(std::string_view value);
    std::string ConversionData() const;
    void SetConversionData(std::string_view value);
    std::string RefSource() const;
    void SetRefSource(std::string_view value);
    std::string RefCampaign() const;
    void SetRefCampaign(std::string_view value);
    std::string RefAdGroup() const;
    void SetRefAdGroup(std::string_view value);
    std::string RefCreative() const;
    void SetRefCreative(std::string_view value);
    std::string PushToken() const;
    void SetPushToken(std::string_view value);
    TimePoint LastActiveAt() const;
    void SetLastActiveAt(TimePoint value);
    bool IsAttributionUpdated() const;
    void SetIsAttributionUpdated(bool value);
    bool IsPushTokenSent() const;
    void SetIsPushTokenSent(bool value);
    std::string SavedDeviceId() const;
    void SetSavedDeviceId(std::string_view value);
    bool IsAdvertisingIdUpdated() const;
    void SetIsAdvertisingIdUpdated(bool value);

    // RefSource, or "Organic" when it is empty.
    std::string GetNonEmptyRefSource() const;

    // The stored date form: the en-GB long date ("17 December 2026") of the UTC day.
    static std::string FormatStoredDate(TimePoint utc);
    // Reads the stored form back; nullopt when unreadable.
    static std::optional<TimePoint> ParseStoredDate(std::string_view text);

    const VantorUtilities::VorLog& Log() const { return _log; }

private:
    TimePoint InitialLaunchTime() const;
    void SetInitialLaunchTime(TimePoint value);
    TimePoint ReadDate(std::string_view key) const;
    void OnAdvertisingId(const std::string& id, bool trackingEnabled, const std::string& error);

    VantorUtilities::VorLog _log{"VorGmConfig", VantorUtilities::DebugLevels::Debug};
    int _gameId = 0;
    std::string _secretKey;
    bool _isAdvertisingIdReceived = false;
    std::string _deviceId;
    std::string _deviceModel;
    std::string _deviceOs;
    std::string _language;
    bool _isFirstSession = false;
    engine::Lifetime _life;  // last: the advertising-id answer is dropped once this config is gone
};

}  // namespace VantorGM
