/*
 * Backs the debug console's progress values with the player-data store. The getters and setters
 * pass a PlayerData member function to one of two helpers, so the handling of a store that is not
 * ready sits in one place. Analytics events are written to the log as their name followed by the
 * JSON text.
 */
#include "debug/debug_game_state.hpp"

#include <functional>
#include <stdexcept>

#include "engine/log.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"

namespace Hushvale {

namespace {

// PlayerData reads throw until PlayerStats is initialised; the console must keep working regardless.
std::int32_t Read(std::int32_t (PlayerData::*get)() const) {
    try {
        // Instance() is inside the try as well, so a throw from the lookup or from the getter ends
        // in 0. Other exception types pass through.
        return (PlayerData::Instance().*get)();
    } catch (const std::logic_error&) {
        return 0;
    }
}

void Write(void (PlayerData::*set)(std::int32_t), std::int32_t value, const char* what) {
    try {
        (PlayerData::Instance().*set)(value);
        // Saving comes after the setter: if the setter throws, the save is skipped and the warning
        // names the value through `what`.
        ZelStats::PlayerStats::SaveDirtyStats();
    } catch (const std::logic_error&) {
        engine::Log::Warning(std::string("Debug options: the player data is not loaded; ") + what + " is unchanged.");
    }
}

}  // namespace

std::int32_t PlayerDataGameState::CurrencyAmount() const { return Read(&PlayerData::CurrencyAmount); }
void PlayerDataGameState::SetCurrencyAmount(std::int32_t v) {
    Write(&PlayerData::SetCurrencyAmount, v, "CurrencyAmount");
}
std::int32_t PlayerDataGameState::PlayerLevel() const { return Read(&PlayerData::PlayerLevel); }
void PlayerDataGameState::SetPlayerLevel(std::int32_t v) { Write(&PlayerData::SetPlayerLevel, v, "Level"); }
std::int32_t PlayerDataGameState::LeaderboardLeagueIndex() const { return Read(&PlayerData::LeaderboardLeagueIndex); }
void PlayerDataGameState::SetLeaderboardLeagueIndex(std::int32_t v) {
    Write(&PlayerData::SetLeaderboardLeagueIndex, v, "League");
}
std::int32_t PlayerDataGameState::LeaderboardPosition() const { return Read(&PlayerData::LeaderboardPosition); }
void PlayerDataGameState::SetLeaderboardPosition(std::int32_t v) {
    Write(&PlayerData::SetLeaderboardPosition, v, "PositionInTheLeague");
}

void PlayerDataGameState::Report(const std::string& eventName, const engine::Json& parameters) {
    engine::Log::Info("Analytics event " + eventName + " " + parameters.dump());
}

}  // namespace Hushvale
