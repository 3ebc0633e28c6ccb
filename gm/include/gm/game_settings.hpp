#pragma once
// The game's build-time settings of the management client, and the server-side game settings they seed.
#include <string>
#include <string_view>

namespace VantorGM {

struct GameSettings {
    std::string AppStoreId;
    bool PersistentProgressEnabled = false;
    bool SubscriptionEnabled = false;
    bool LegacyMarketingEnabled = false;
};

// Field names are the JSON keys of the tracker's game-settings record.
class VorGmGameSettings {
public:
    VorGmGameSettings() = default;
    VorGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled, bool subscriptionEnabled,
                      bool persistentProgressEnabled);

    const std::string& AdjustFirstOpenEventToken() const { return adjustFirstOpenEvent; }
    const std::string& AdjustFirstLevelCompletedEvent() const { return adjustFirstLevelCompletedEvent; }
    const std::string& AdjustInterstitialAttemptEvent() const { return adjustInterstitialAttemptEvent; }
    const std::string& AdjustInterstitialShowEvent() const { return adjustInterstitialShowEvent; }
    const std::string& AdjustRewardedShowEvent() const { return adjustRewardedShowEvent; }
    const std::string& AdjustPaymentInitEventToken() const { return adjustPaymentInitEvent; }
    const std::string& AdjustGiftEventToken() const { return adjustGiftEvent; }
    float MinClientVersion() const { return minClientVersion; }
    const std::string& AppStoreId() const { return appStoreId; }
    bool TrackProgress() const { return trackProgress; }
    bool PushEnabled() const { return pushEnabled; }
    bool LiveTuneEnabled() const { return liveTuneEnabled; }
    bool SubscriptionEnabled() const { return subscriptionEnabled; }
    bool LeaderboardEnabled() const { return leaderboardEnabled; }
    bool LegacyMarketingEnabled() const { return legacyMarketingEnabled; }

    // Reads a record as the tracker sends it (an absent key reads as empty text, 0 or false); false when
    // the text is not a JSON object, leaving out untouched.
    static bool Parse(std::string_view text, VorGmGameSettings& out);

    // Merges a server record: the event texts and the store id only when given (not empty), the minimum
    // version only when its magnitude is above the smallest positive float, the six switches always,
    // PersistentProgressEnabled never.
    void CopyFrom(const VorGmGameSettings& other);

    bool PersistentProgressEnabled = false;

private:
    std::string adjustFirstOpenEvent;
    std::string adjustFirstLevelCompletedEvent;
    std::string adjustInterstitialAttemptEvent;
    std::string adjustInterstitialShowEvent;
    std::string adjustRewardedShowEvent;
    std::string adjustPaymentInitEvent;
    std::string adjustGiftEvent;
    float minClientVersion = 0.0f;
    std::string appStoreId;
    bool trackProgress = false;
    bool pushEnabled = false;
    bool liveTuneEnabled = false;
    bool subscriptionEnabled = false;
    bool leaderboardEnabled = false;
    bool legacyMarketingEnabled = false;
};

}  // namespace VantorGM
