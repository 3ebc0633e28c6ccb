#pragma once
// PlayerStats: the class-level service that loads a stat registry from the preference store, hands out
// typed values and writes back only what changed — every 15 s of real time and whenever asked.
// TempStats: the same typed access over a second registry, never loaded or saved.
//
// Both keep a pointer to the registry given to Initialize (it must outlive them) and forget it when
// the application restarts.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/routine.hpp"
#include "game/flow/stat_registry.hpp"
#include "game/flow/stats.hpp"
#include "runtime/vor_log.hpp"

namespace ZelStats {

// Reserved key names of the package; none is registered as a stat in this game.
struct StatKeys {
    static constexpr std::string_view IsVip = "IsVip";
    static constexpr std::string_view IsFirstSession = "FirstSession";
    static constexpr std::string_view IsAdsActive = "Ads";
    static constexpr std::string_view InitialLaunchTime = "InitialLaunchTime";
    static constexpr std::string_view SubscriptionEndDate = "SubsEndDate";
    static constexpr std::string_view LastActiveAt = "LastActiveAt";
    static constexpr std::string_view TotalPlayCount = "TotalPlayCount";
    static constexpr std::string_view TotalInterstitialCount = "TotalInterstitialCount";
    static constexpr std::string_view AdjustIdUpdated = "AdjustIdUpdated";
    static constexpr std::string_view GameStart = "GameStart";
    static constexpr std::string_view PushRegistered = "PushRegistered";
    static constexpr std::string_view PushSubscribed = "PushSubscribed";
    static constexpr std::string_view PushAsked = "PushAsked";
    static constexpr std::string_view PushToken = "PushToken";
    static constexpr std::string_view OneSignalId = "OneSignalId";
    static constexpr std::string_view PushTokenSent = "PushTokenSent";
    static constexpr std::string_view UnclaimedRewards = "UnclaimedRewards";
    static constexpr std::string_view ReceiptPrefKey = "Receipt";
    static constexpr std::string_view AdjustIdKey = "AdjustId";
    static constexpr std::string_view RateUsGiftExpireKey = "RateUsGift";
    static constexpr std::string_view AbTestId = "AbTestId";
    static constexpr std::string_view AbTestGroup = "AbTestGroup";
    static constexpr std::string_view RateUsShown = "RateUsShown";
    static constexpr std::string_view Vibration = "Vibration";
};

namespace detail {
template <class S, class U>
U BoundOf(BaseStat& stat, bool min) {
    auto* bounded = dynamic_cast<S*>(&stat);
    if (bounded == nullptr) ThrowInvalidCast(stat.GetStatType(), TypeOf<U>());
    return min ? bounded->Min : bounded->Max;
}

// The bound of the IntStat, FloatStat or LongStat under a key; CustomStatException for other T.
template <class T>
T Bound(BaseStat& stat, bool min) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::int32_t>) return BoundOf<IntStat, U>(stat, min);
    else if constexpr (std::is_same_v<U, float>) return BoundOf<FloatStat, U>(stat, min);
    else if constexpr (std::is_same_v<U, std::int64_t>) return BoundOf<LongStat, U>(stat, min);
    else throw CustomStatException(TypeOf<U>().name);
}

// The typed look-ups both registries offer, over Registry::Stats().
template <class Registry>
class StatAccess {
public:
    template <class T>
    static decltype(auto) Get(std::string_view statKey) {
        return Registry::Stats().At(statKey).template Get<T>();
    }
    template <class T>
    static void Set(std::string_view statKey, const T& value) {
        Registry::Stats().At(statKey).template Set<T>(value);
    }
    template <class T>
    static T GetMin(std::string_view statKey) {
        return detail::Bound<T>(Registry::Stats().At(statKey), true);
    }
    template <class T>
    static T GetMax(std::string_view statKey) {
        return detail::Bound<T>(Registry::Stats().At(statKey), false);
    }
};
}  // namespace detail

class PlayerStats : public detail::StatAccess<PlayerStats> {
public:
    // Adopts the registry, loads every stat in registry order (or writes its default when the store
    // has no value yet), then starts the periodic save.
    static void Initialize(StatRegistry& stats);
    static bool HasStat(std::string_view statKey);

    // Get, Set, GetMin and GetMax (from StatAccess): before Initialize they throw std::logic_error; an
    // unknown key throws KeyNotFoundException.

    // Writes every dirty stat to the preference store and marks it clean. Nothing before Initialize.
    static void SaveDirtyStats();
    // Endless: save, then wait waitTime seconds of real time (the game's time scale does not matter).
    static engine::Routine SavePlayerStatsCoroutine(int waitTime);
    static void OnAppQuit();
    static void OnPauseStateChanged(bool isPaused);

    // "PlayerStats" at level Info: its debug lines show only when a caller lowers the level.
    static VantorUtilities::VorLog& Logger();

private:
    friend class detail::StatAccess<PlayerStats>;
    static StatRegistry& Stats();
    static void PopulateFromPrefs(const std::string& statKey);
    template <class T>
    static T LoadValueFromPrefs(const std::string& statKey);
    static void SaveToPrefs(const std::string& statKey, const StatTypeInfo& type);
};

class TempStats : public detail::StatAccess<TempStats> {
public:
    static void Initialize(StatRegistry& stats);

private:
    friend class detail::StatAccess<TempStats>;
    static StatRegistry& Stats();
};

}  // namespace ZelStats
