/*
 * Settles a finished level in one call: it draws the coins, lets an optional planner add a league
 * move, writes the result to the player data and keeps a copy for later readers. The coins are
 * paid at once but also counted as not yet shown, until ShowCoins releases them to the display.
 */
#include "game/flow/level_outcome.hpp"

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/preferences.hpp"
#include "engine/random.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_player_progress.hpp"

namespace Hushvale {

std::function<void(LevelOutcome&)> LevelOutcomes::PlanLeague;
engine::StaticEvent<> LevelOutcomes::CoinsShown;

namespace {

int g_coinsNotShown = 0;
std::optional<LevelOutcome> g_last;
const engine::ResetOnRestart g_reset([] {
    g_coinsNotShown = 0;
    g_last.reset();
    LevelOutcomes::PlanLeague = nullptr;
});

}  // namespace

LevelOutcome LevelOutcomes::Decide(bool success, int followerGain) {
    auto& player = PlayerData::Instance();
    LevelOutcome outcome;
    outcome.success = success;
    // Read before the increment below: a win at level 5 is recorded as 5, while this call moves
    // the player to 6.
    outcome.level = player.PlayerLevel();
    outcome.coins = engine::Random::Range(100, 200);
    outcome.followerGain = success ? followerGain : 0;
    // The planner works on the outcome itself before anything is booked, so it sees the old
    // balance, and whatever it changes is what gets paid.
    if (PlanLeague) PlanLeague(outcome);
    // Held back before the balance changes, so a counter hearing the change already counts it out.
    g_coinsNotShown = outcome.coins;
    {
        // The braces set the batch's lifetime; the save sits inside them so that its writes belong
        // to the same batch.
        engine::PreferenceBatch batch(engine::Prefs());
        player.SetCurrencyAmount(player.CurrencyAmount() + outcome.coins);
        if (success) player.SetFollowerCount(player.FollowerCount() + outcome.followerGain);
        if (outcome.league) {
            player.SetLeaderboardLeagueIndex(outcome.league->league);
            player.SetLeaderboardPosition(outcome.league->to);
        }
        if (auto* progress = VantorGM::VorGm::PlayerProgress()) progress->StopProgress(success ? 1 : 0);
        if (success) player.SetPlayerLevel(player.PlayerLevel() + 1);
        ZelStats::PlayerStats::SaveDirtyStats();
    }
    g_last = outcome;
    return outcome;
}

const std::optional<LevelOutcome>& LevelOutcomes::Last() { return g_last; }

int LevelOutcomes::CoinsNotShown() { return g_coinsNotShown; }

void LevelOutcomes::ShowCoins() {
    if (g_coinsNotShown == 0) return;
    // Cleared before the raise, so CoinsShown listeners read 0 from CoinsNotShown. A repeated call
    // raises nothing.
    g_coinsNotShown = 0;
    CoinsShown.Raise();
}

}  // namespace Hushvale
