#pragma once
// What the debug options read and change in the game: the player's progress values, the league table of
// the game-over screen and the analytics hub. The game puts its own implementation in place once those
// exist; the default reads and writes the player-data store and logs the analytics test events.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.hpp"

namespace Hushvale {

struct DebugLeagueEntry {
    std::string name;
    int playerCount = 0;
    double minProgress = 0.0;
    double maxProgress = 0.0;
};

class DebugGameState {
public:
    virtual ~DebugGameState() = default;

    virtual std::int32_t CurrencyAmount() const = 0;
    virtual void SetCurrencyAmount(std::int32_t value) = 0;
    // The level the next level load reads.
    virtual std::int32_t PlayerLevel() const = 0;
    virtual void SetPlayerLevel(std::int32_t value) = 0;
    virtual std::int32_t LeaderboardLeagueIndex() const = 0;
    virtual void SetLeaderboardLeagueIndex(std::int32_t value) = 0;
    virtual std::int32_t LeaderboardPosition() const = 0;
    virtual void SetLeaderboardPosition(std::int32_t value) = 0;

    // The leagues of the league table on the panel "GameOverPanel"; absent when that panel is not a
    // game-over panel.
    virtual std::optional<std::vector<DebugLeagueEntry>> GameOverLeagues() const = 0;

    // Hands an event to the analytics hub.
    virtual void Report(const std::string& eventName, const engine::Json& parameters) = 0;
};

// Reads and writes PlayerData through PlayerStats; each write is saved to the preference store at once, so
// an edit survives a crash or a quit that follows it. Before PlayerStats is initialised the values read 0
// and writes are dropped with a warning. There is no game-over panel yet (no leagues) and no analytics
// hub (events are logged).
class PlayerDataGameState final : public DebugGameState {
public:
    std::int32_t CurrencyAmount() const override;
    void SetCurrencyAmount(std::int32_t value) override;
    std::int32_t PlayerLevel() const override;
    void SetPlayerLevel(std::int32_t value) override;
    std::int32_t LeaderboardLeagueIndex() const override;
    void SetLeaderboardLeagueIndex(std::int32_t value) override;
    std::int32_t LeaderboardPosition() const override;
    void SetLeaderboardPosition(std::int32_t value) override;
    std::optional<std::vector<DebugLeagueEntry>> GameOverLeagues() const override { return std::nullopt; }
    void Report(const std::string& eventName, const engine::Json& parameters) override;
};

}  // namespace Hushvale
