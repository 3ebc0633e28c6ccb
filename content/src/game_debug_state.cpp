/*
 * Reads the league rows out of the game-over panel and turns JSON parameters into the hub's own
 * dictionary before an event is reported. Neither method keeps anything between calls.
 */
#include "content/game_debug_state.hpp"

#include <stdexcept>

#include "analytics/vor_analytics_controller.hpp"
#include "game/screens/game_over_panel.hpp"
#include "navigation/nav.hpp"
#include "runtime/json.hpp"

namespace HushvaleContent {

std::optional<std::vector<Hushvale::DebugLeagueEntry>> GameDebugState::GameOverLeagues() const {
    auto* panels = VantorNavigation::Nav::Panel();
    if (panels == nullptr) return std::nullopt;
    VantorNavigation::PanelView* view = nullptr;
    try {
        // Only the exception for an unusable type name is turned into an absent result; other
        // exceptions pass on to the caller.
        view = panels->GetPanelView(GameOverPanelType);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // A null view needs no test of its own, because dynamic_cast of null gives null.
    const auto* gameOver = dynamic_cast<const Hushvale::GameOverPanel*>(view);
    if (gameOver == nullptr) return std::nullopt;
    std::vector<Hushvale::DebugLeagueEntry> leagues;
    if (const auto* table = gameOver->LeaderboardTableElement()) {
        for (const auto& league : table->LeagueData()) {
            leagues.push_back({league.LeagueName, league.PlayerCount, static_cast<double>(league.MINProgressAmount),
                               static_cast<double>(league.MAXProgressAmount)});
        }
    }
    return leagues;
}

void GameDebugState::Report(const std::string& eventName, const engine::Json& parameters) {
    VantorAnalytics::AnalyticsParameters converted;
    if (parameters.is_object()) {
        // Through the hub's own reader, so numbers keep the kinds every other event's parameters have.
        if (auto value = VantorUtilities::Json::Deserialize(parameters.dump())) {
            // If the text does not read back as a dictionary, converted stays empty and the event
            // is still sent.
            if (const auto* dictionary = value->AsDictionary()) converted = *dictionary;
        }
    }
    VantorAnalytics::VorAnalyticsController::Report(eventName, std::nullopt, converted);
}

}  // namespace HushvaleContent
