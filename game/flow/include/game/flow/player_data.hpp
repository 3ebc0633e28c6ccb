#pragma once
// The game's player data: named, typed properties over the stat registry.
//
// Reads and writes go through PlayerStats, so PlayerStats::Initialize(PlayerData::Instance().Stats)
// must run first. Writes stay in memory until PlayerStats saves the dirty stats.
#include <cstdint>
#include <string>

#include "game/flow/game_constants.hpp"
#include "game/flow/observable_list.hpp"
#include "game/flow/stat_registry.hpp"

namespace Hushvale {

class PlayerData {
public:
    // Created on first use; a restarted application gets a fresh one with the defaults.
    static PlayerData& Instance();

    PlayerData(const PlayerData&) = delete;
    PlayerData& operator=(const PlayerData&) = delete;

    // In load order: coins, level, first level completed, vibration, league index, leaderboard
    // position, inventory, tutorial shown, followers.
    ZelStats::StatRegistry Stats;
    // Never filled in this game.
    ZelStats::StatRegistry TmpStats;

    std::int32_t CurrencyAmount() const;
    void SetCurrencyAmount(std::int32_t value);
    std::int32_t PlayerLevel() const;
    void SetPlayerLevel(std::int32_t value);
    bool FirstLevelCompleted() const;
    void SetFirstLevelCompleted(bool value);
    bool Vibration() const;
    void SetVibration(bool value);
    // −1 until a league is assigned.
    std::int32_t LeaderboardLeagueIndex() const;
    void SetLeaderboardLeagueIndex(std::int32_t value);
    std::int32_t LeaderboardPosition() const;
    void SetLeaderboardPosition(std::int32_t value);
    // The live list of owned item identifiers (lowercase hyphenated GUIDs); change it by adding.
    // Loading builds a new list: a reference taken before PlayerStats::Initialize stays valid but is the
    // old, detached list, so take it after start-up.
    ZelStats::ObservableList<std::string>& Inventory() const;
    bool InitialTutorialShown() const;
    void SetInitialTutorialShown(bool value);
    // Never below 3.
    std::int32_t FollowerCount() const;
    void SetFollowerCount(std::int32_t value);

private:
    PlayerData();
};

}  // namespace Hushvale
