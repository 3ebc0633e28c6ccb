/*
 * Supplies names and flags for made-up competitors. The simpler lookups draw at random, while the
 * other pair avoids names already on screen and ties a flag to its name. The player is given a
 * fixed name and flag code.
 */
#include "game/screens/leaderboard_database.hpp"

#include <algorithm>
#include <cstdint>

#include "game/screens/list_extensions.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

// The default pool, used when no names were configured; LeaderboardContent falls back to it as
// well.
const std::vector<std::string> LeaderboardDatabase::names = {
    "Luke",   "Marianna", "Wilson",  "Annabel", "Marshall", "Dawson", "Anderson", "Jake",    "Ainsley", "Jacqueline",
    "Pierre", "Princess", "Ireland", "Sam",     "Maximo",   "David",  "Hannah",   "Kristin", "Lia",     "Christine"};

std::string LeaderboardDatabase::GetName(bool isPlayer) const {
    if (isPlayer) return "YOU";
    const auto& pool = _names.empty() ? names : _names;
    return ListExtensions::GetRandomElement(pool);
}

CountryFlag LeaderboardDatabase::GetFlag(bool isPlayer) const {
    if (_countryFlagsContainer == nullptr) return CountryFlagsContainer::GreyFlag();
    const std::string code = isPlayer ? "row" : _countryFlagsContainer->GetRandomCountryCode();
    return _countryFlagsContainer->GetFlag(code);
}

// Prefers a name that isn't in shown. Duplicates in the pool are entered once, so a repeated name
// gets no better odds. If the whole pool is on screen, a repeat is accepted.
std::string LeaderboardDatabase::GetName(bool isPlayer, const std::vector<std::string>& shown) const {
    if (isPlayer) return "YOU";
    const auto& pool = _names.empty() ? names : _names;
    std::vector<std::string> free;
    for (const auto& name : pool)
        if (std::find(shown.begin(), shown.end(), name) == shown.end() &&
            std::find(free.begin(), free.end(), name) == free.end())
            free.push_back(name);
    return free.empty() ? ListExtensions::GetRandomElement(pool) : ListExtensions::GetRandomElement(free);
}

// The result depends on the set and order of the flag codes as well as on the name, so adding or
// removing a country can change existing flags.
CountryFlag LeaderboardDatabase::GetFlagOf(bool isPlayer, const std::string& name) const {
    if (_countryFlagsContainer == nullptr) return CountryFlagsContainer::GreyFlag();
    if (isPlayer) return _countryFlagsContainer->GetFlag("row");
    std::vector<std::string> codes;
    // "row" is kept for the player, so competitors never draw it.
    for (const auto& [code, flag] : _countryFlagsContainer->Flags())
        if (code != "row") codes.push_back(code);
    if (codes.empty()) return _countryFlagsContainer->GetFlag("nan");
    // FNV-1a: the same name picks the same country in every run.
    std::uint32_t hash = 2166136261u;
    // Unsigned arithmetic wraps on overflow, which the hash relies on; unsigned char keeps
    // non-ASCII bytes from turning negative.
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return _countryFlagsContainer->GetFlag(codes[hash % codes.size()]);
}

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
