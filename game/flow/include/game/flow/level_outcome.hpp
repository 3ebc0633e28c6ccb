#pragma once
// What a finished level brings (its coins, the player level, the followers, the league table's climb
// and the progress record for the management client), decided and stored in one commit the moment the
// level completes, before confetti or any screen shows it. The game-over screen, the coin counter and
// the league table only present what is already stored, so a process killed at any instant leaves the
// level either not won or won and paid once.
#include <functional>
#include <optional>

#include "engine/event.hpp"

namespace Hushvale {

// The climb the league table shows: in `league`, from position `from` to `to` (a move up into a new
// league happens before the climb).
struct LeagueMove {
    int league = 0;
    int from = 1;
    int to = 1;
};

struct LevelOutcome {
    bool success = false;
    int level = 1;  // the player level that was played
    int coins = 0;  // granted with the outcome; the claim only flies them in
    int followerGain = 0;
    std::optional<LeagueMove> league;  // absent when no league table plans one
};

class LevelOutcomes {
public:
    // The league table's part, set by whoever owns the table: moves the outcome's league and position.
    static std::function<void(LevelOutcome&)> PlanLeague;
    // Raised when the coin counter may show the outcome's coins (the first coin has landed).
    static engine::StaticEvent<> CoinsShown;

    // Draws the coins, takes the league table's plan, and stores the whole outcome in one commit:
    // balance, followers (on success), league and position, the progress record and, on success, the
    // next player level.
    static LevelOutcome Decide(bool success, int followerGain);
    // The outcome decided last in this run, for the screens that present it.
    static const std::optional<LevelOutcome>& Last();
    // Coins already in the balance that the counter holds back until they have flown in.
    static int CoinsNotShown();
    static void ShowCoins();
};

}  // namespace Hushvale
