#pragma once
// What the debug options read and change in the running game: the player's values as the player-data
// store has them, the league table of the "GameOverPanel" panel found through navigation, and events
// handed to the analytics hub.
#include "debug/debug_game_state.hpp"

namespace HushvaleContent {

class GameDebugState final : public Hushvale::DebugGameState {
public:
    static constexpr const char* GameOverPanelType = "GameOverPanel";

    std::int32_t CurrencyAmount() const override { return _player.CurrencyAmount(); }
    void SetCurrencyAmount(std::int32_t value) override { _player.SetCurrencyAmount(value); }
    std::int32_t PlayerLevel() const override { return _player.PlayerLevel(); }
    void SetPlayerLevel(std::int32_t value) override { _player.SetPlayerLevel(value); }
    std::int32_t LeaderboardLeagueIndex() const override { return _player.LeaderboardLeagueIndex(); }
    void SetLeaderboardLeagueIndex(std::int32_t value) override { _player.SetLeaderboardLeagueIndex(value); }
    std::int32_t LeaderboardPosition() const override { return _player.LeaderboardPosition(); }
    void SetLeaderboardPosition(std::int32_t value) override { _player.SetLeaderboardPosition(value); }

    // Absent without navigation, when "GameOverPanel" is not defined or is not a game-over panel; empty
    // when the panel has no league table.
    std::optional<std::vector<Hushvale::DebugLeagueEntry>> GameOverLeagues() const override;

    // Parameters that are not a JSON object are sent as none.
    void Report(const std::string& eventName, const engine::Json& parameters) override;

private:
    Hushvale::PlayerDataGameState _player;
};

}  // namespace HushvaleContent
