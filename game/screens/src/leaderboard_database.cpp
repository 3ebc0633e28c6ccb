/*
 * Supplies the names and flags shown in leaderboard rows, fixed ones for the player and random
 * ones for everybody else. Each call draws anew, so names can repeat and callers must keep what
 * they got.
 */
#include "game/screens/leaderboard_database.hpp"

#include "game/screens/list_extensions.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

const std::vector<std::string> LeaderboardDatabase::names = {
    "Luke",   "Marianna", "Wilson",  "Annabel", "Marshall", "Dawson", "Anderson", "Jake",    "Ainsley", "Jacqueline",
    "Pierre", "Princess", "Ireland", "Sam",     "Maximo",   "David",  "Hannah",   "Kristin", "Lia",     "Christine"};

std::string LeaderboardDatabase::GetName(bool isPlayer) const {
    if (isPlayer) return "YOU";
    // The built-in list stands in when no names were set, so the random pick has entries to choose
    // from.
    const auto& pool = _names.empty() ? names : _names;
    return ListExtensions::GetRandomElement(pool);
}

CountryFlag LeaderboardDatabase::GetFlag(bool isPlayer) const {
    if (_countryFlagsContainer == nullptr) return CountryFlagsContainer::GreyFlag();
    const std::string code = isPlayer ? "row" : _countryFlagsContainer->GetRandomCountryCode();
    return _countryFlagsContainer->GetFlag(code);
}

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
