/*
 * Gives the player's saved values typed accessors. The constructor registers each stat with its
 * key and default in Stats; the accessors then read and write through PlayerStats by the same key
 * and keep no copy here. PlayerStats::Initialize must have received Stats before the accessors are
 * used, and it replaces the defaults with stored values where they exist.
 */
#include "game/flow/player_data.hpp"

#include <limits>
#include <memory>

#include "engine/class_state.hpp"
#include "game/flow/player_stats.hpp"

namespace Hushvale {

using ZelStats::BoolStat;
using ZelStats::IntStat;
using ZelStats::ListStat;
using ZelStats::ObservableList;
using ZelStats::PlayerStats;

namespace {
// A function-local static is built on first use, so it does not depend on the order in which
// globals are set up.
std::unique_ptr<PlayerData>& Slot() {
    static std::unique_ptr<PlayerData> slot;
    return slot;
}
// Drops the whole registry on a restart; the next Instance call builds it anew with the defaults.
engine::ResetOnRestart g_reset([] { Slot().reset(); });

std::string Key(std::string_view key) { return std::string(key); }
}  // namespace

PlayerData& PlayerData::Instance() {
    auto& slot = Slot();
    // Built on demand, which registers the defaults but does not load stored values yet.
    if (!slot) slot.reset(new PlayerData());
    return *slot;
}

// These keys are also the names in the preference store, so changing one leaves the player's
// stored value behind under the old name. The stat class chosen here must match the type its
// accessor asks for.
PlayerData::PlayerData() {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // An IntStat built from (min, max) starts at min: that is each default here.
    Stats.Emplace<IntStat>(Key(StatKeys::CurrencyAmount), 0, max);
    // Levels count from 1, since InGameController subtracts 1 to get a list index: level 1 picks
    // entry 0.
    Stats.Emplace<IntStat>(Key(StatKeys::PlayerLevel), 1, max);
    Stats.Emplace<BoolStat>(Key(StatKeys::FirstLevelCompleted), false);
    Stats.Emplace<BoolStat>(Key(StatKeys::Vibration), true);
    Stats.Emplace<IntStat>(Key(StatKeys::LeaderboardLeagueTypeIndex), -1, max);  // -1: no league yet
    Stats.Emplace<IntStat>(Key(StatKeys::LeaderboardPosition), 1, max);
    // Has no bounds or default value; it holds the item ids as strings.
    Stats.Emplace<ListStat<std::string>>(Key(StatKeys::Inventory));
    Stats.Emplace<BoolStat>(Key(StatKeys::InitialTutorialShown), false);
    // The minimum doubles as the default, so 3 is both the starting count and the lower bound.
    Stats.Emplace<IntStat>(Key(StatKeys::FollowerCount), 3, max);
}

std::int32_t PlayerData::CurrencyAmount() const { return PlayerStats::Get<std::int32_t>(StatKeys::CurrencyAmount); }
void PlayerData::SetCurrencyAmount(std::int32_t value) {
    PlayerStats::Set<std::int32_t>(StatKeys::CurrencyAmount, value);
}

std::int32_t PlayerData::PlayerLevel() const { return PlayerStats::Get<std::int32_t>(StatKeys::PlayerLevel); }
void PlayerData::SetPlayerLevel(std::int32_t value) { PlayerStats::Set<std::int32_t>(StatKeys::PlayerLevel, value); }

bool PlayerData::FirstLevelCompleted() const { return PlayerStats::Get<bool>(StatKeys::FirstLevelCompleted); }
void PlayerData::SetFirstLevelCompleted(bool value) { PlayerStats::Set<bool>(StatKeys::FirstLevelCompleted, value); }

bool PlayerData::Vibration() const { return PlayerStats::Get<bool>(StatKeys::Vibration); }
void PlayerData::SetVibration(bool value) { PlayerStats::Set<bool>(StatKeys::Vibration, value); }

std::int32_t PlayerData::LeaderboardLeagueIndex() const {
    return PlayerStats::Get<std::int32_t>(StatKeys::LeaderboardLeagueTypeIndex);
}
void PlayerData::SetLeaderboardLeagueIndex(std::int32_t value) {
    PlayerStats::Set<std::int32_t>(StatKeys::LeaderboardLeagueTypeIndex, value);
}

std::int32_t PlayerData::LeaderboardPosition() const {
    return PlayerStats::Get<std::int32_t>(StatKeys::LeaderboardPosition);
}
void PlayerData::SetLeaderboardPosition(std::int32_t value) {
    PlayerStats::Set<std::int32_t>(StatKeys::LeaderboardPosition, value);
}

// Hands out the list itself by reference, so BaseItemBehaviour::Select adds to the stored
// inventory directly and no setter is needed. Do not keep the reference across a restart, which
// destroys the registry.
ObservableList<std::string>& PlayerData::Inventory() const {
    return PlayerStats::Get<ObservableList<std::string>>(StatKeys::Inventory);
}

bool PlayerData::InitialTutorialShown() const { return PlayerStats::Get<bool>(StatKeys::InitialTutorialShown); }
void PlayerData::SetInitialTutorialShown(bool value) { PlayerStats::Set<bool>(StatKeys::InitialTutorialShown, value); }

std::int32_t PlayerData::FollowerCount() const { return PlayerStats::Get<std::int32_t>(StatKeys::FollowerCount); }
void PlayerData::SetFollowerCount(std::int32_t value) {
    PlayerStats::Set<std::int32_t>(StatKeys::FollowerCount, value);
}

}  // namespace Hushvale
