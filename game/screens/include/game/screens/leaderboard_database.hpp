#pragma once
// Where the league table's invented competitors get their names and flags.
#include <memory>
#include <string>
#include <vector>

#include "game/screens/country_flags_container.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

class LeaderboardDatabase {
public:
    static const std::vector<std::string> names;

    std::shared_ptr<const CountryFlagsContainer> _countryFlagsContainer;
    // The names competitors are drawn from; the built-in list unless content gives another.
    std::vector<std::string> _names = names;

    // The player is "YOU"; a competitor gets a uniformly drawn name (repeats allowed).
    std::string GetName(bool isPlayer) const;
    // The player flies the "row" flag; a competitor a uniformly drawn country's.
    CountryFlag GetFlag(bool isPlayer) const;

    // What the table's rows show. A competitor's name is one no other row shows (while the list has
    // one to spare), drawn uniformly from the rest.
    std::string GetName(bool isPlayer, const std::vector<std::string>& shown) const;
    // A competitor's flag follows from its name, so it flies the same one on every screen, and is never
    // the player's own "row" flag.
    CountryFlag GetFlagOf(bool isPlayer, const std::string& name) const;
};

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
