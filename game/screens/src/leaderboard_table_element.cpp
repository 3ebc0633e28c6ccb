/*
 * Loads the league definitions from JSON and drives the player's progress through them. Initialize
 * gives a new player a starting place, UpdateLeaderboard reads the stored place, handles promotion
 * and draws a gain, and PlayUpdateAnimation stores the result and starts the row animation. The
 * last two work as a pair, because the animation step uses the position and gain worked out by the
 * update.
 */
#include "game/screens/leaderboard_table_element.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/random.hpp"
#include "game/flow/player_data.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

// Everything is parsed into locals and moved into the members at the end, so a rejected document
// leaves the earlier content as it was. A null error pointer is accepted when the reason isn't
// wanted.
bool LeaderboardContent::Load(const engine::Json& document, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (!document.is_object() || !document.contains("leagues") || !document["leagues"].is_array() ||
        document["leagues"].empty())
        return fail("leaderboard: \"leagues\" must be a non-empty list");
    std::vector<LeagueData> parsed;
    for (const auto& l : document["leagues"]) {
        if (!l.is_object() || !l.contains("name") || !l["name"].is_string())
            return fail("leaderboard: a league needs a \"name\"");
        LeagueData data;
        data.LeagueName = l["name"].get<std::string>();
        const auto number = [&](const char* key, int* out) {
            // A missing key, a text or a fraction such as 2.5 counts as absent.
            if (!l.contains(key) || !l[key].is_number_integer()) return false;
            *out = l[key].get<int>();
            return true;
        };
        if (!number("playerCount", &data.PlayerCount) || !number("minProgress", &data.MINProgressAmount) ||
            !number("maxProgress", &data.MAXProgressAmount))
            return fail("leaderboard: league \"" + data.LeagueName +
                        "\" needs playerCount, minProgress and maxProgress");
        // A league is entered at its last place, so with a single player it would be finished on
        // entry. A gain of at least 1 means progress, and the ordered bounds give the random draw
        // a valid range.
        if (data.PlayerCount < 2 || data.MINProgressAmount < 1 || data.MAXProgressAmount < data.MINProgressAmount)
            return fail("leaderboard: league \"" + data.LeagueName +
                        "\" needs at least 2 players and 1 <= minProgress <= maxProgress");
        parsed.push_back(data);
    }
    std::vector<std::string> parsedNames;
    if (document.contains("names")) {
        if (!document["names"].is_array()) return fail("leaderboard: \"names\" must be a list of texts");
        for (const auto& n : document["names"]) {
            if (!n.is_string() || n.get<std::string>().empty())
                return fail("leaderboard: \"names\" must be a list of texts");
            parsedNames.push_back(n.get<std::string>());
        }
    }
    CountryFlagsContainer parsedFlags;
    // The flags loader receives the error pointer and so can give its own reason. Without a
    // "flags" entry the container stays as constructed and replaces the old one.
    if (document.contains("flags") && !parsedFlags.Load(document["flags"], error)) return false;
    leagues = std::move(parsed);
    // A missing or empty list falls back to the built-in names, so the pool doesn't end up empty.
    names = parsedNames.empty() ? LeaderboardDatabase::names : std::move(parsedNames);
    flags = std::move(parsedFlags);
    return true;
}

// out must not be null, while error may be. An unreadable file and invalid JSON each give their
// own message before Load checks the content.
bool LeaderboardContent::LoadFile(const std::string& path, LeaderboardContent* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto document = engine::ParseJson(text.str());
    if (!document) {
        if (error != nullptr) *error = path + " is not JSON";
        return false;
    }
    return out->Load(*document, error);
}

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts

namespace Trialkit::VantorFakeLeaderboard::UI {

namespace {

Hushvale::PlayerData& Player() { return Hushvale::PlayerData::Instance(); }

}  // namespace

void LeaderboardTableElement::Initialize() {
    if (_leagueData.empty()) return;
    // The league index reads -1 until one was stored.
    if (Player().LeaderboardLeagueIndex() < 0) {
        // A new player starts in the first league at the bottom: in a league of 50, at position
        // 50.
        Player().SetLeaderboardLeagueIndex(0);
        Player().SetLeaderboardPosition(_leagueData.front().PlayerCount);
    }
}

// Looks at the fields set by UpdateLeaderboard, not at the stored data, so it is current just
// after that call. First place counts as the end in the last league alone.
bool LeaderboardTableElement::IsLeaderboardCompleted() const {
    return !_leagueData.empty() && _currentLeagueDataIndex == static_cast<int>(_leagueData.size()) - 1 &&
           _playerCurrentPosition == 1;
}

void LeaderboardTableElement::UpdateLeaderboard() {
    if (_leagueData.empty()) return;
    const int last = static_cast<int>(_leagueData.size()) - 1;
    int position = std::max(1, Player().LeaderboardPosition());
    // A stored index out of the list (the list got shorter) means the last league.
    int league = std::clamp(Player().LeaderboardLeagueIndex(), 0, last);
    // First place in any league but the last leads to the next one, entered at its bottom:
    // finishing league 0 opens league 1 at position PlayerCount.
    if (position == 1 && league < last) {
        ++league;
        Player().SetLeaderboardLeagueIndex(league);
        position = _leagueData[static_cast<std::size_t>(league)].PlayerCount;
    }
    _playerCurrentPosition = position;
    _currentLeagueDataIndex = league;
    _currentLeagueData = _leagueData[static_cast<std::size_t>(league)];

    for (std::size_t i = 0; i < _leagueIndicatorElements.size(); ++i) {
        auto* cup = _leagueIndicatorElements[i].Get();
        if (cup == nullptr) continue;
        const int index = static_cast<int>(i);
        // Leagues below the current one are marked passed, those above it locked.
        if (index < league) {
            cup->SetState(LeagueIndicatorState::Passed);
        } else if (index == league) {
            cup->SetState(LeagueIndicatorState::Current);
        } else {
            cup->SetState(LeagueIndicatorState::Locked);
        }
    }
    if (auto* caption = _leagueIndicatorText.Get()) caption->text = _currentLeagueData.LeagueName + " LEAGUE";

    // The added 1 lets the maximum itself be drawn, the upper bound being treated as exclusive.
    int gain = engine::Random::Range(_currentLeagueData.MINProgressAmount, _currentLeagueData.MAXProgressAmount + 1);
    // Keeps the player from passing first place: at position 3 a gain of 5 becomes 2. At position
    // 1, possible in the last league, the gain becomes 0.
    if (position - gain < 2) gain = position - 1;
    _progressAmount = gain;
    // Grows evenly with the gain: 1 place takes the minimum time, 20 or more the maximum, and the
    // 19 steps between share the difference. A gain of 0 is timed like 1.
    const float time = static_cast<float>(std::clamp(gain, 1, 20) - 1) *
                           (PlayerElementMoveMaxTime - PlayerElementMoveMinTime) / 19.0f +
                       PlayerElementMoveMinTime;
    // The frame gets the position before the gain and subtracts the gain itself.
    if (auto* frame = _competitorsFrame.Get()) frame->UpdateProgress(position, time, gain);
}

// Needs a fresh UpdateLeaderboard before each call, since the gain is subtracted every time. With
// the leaderboard completed or no frame, the callback runs at once and nothing is stored.
void LeaderboardTableElement::PlayUpdateAnimation(std::function<void()> onUpdateAnimationComplete) {
    auto* frame = _competitorsFrame.Get();
    if (IsLeaderboardCompleted() || frame == nullptr) {
        if (onUpdateAnimationComplete) onUpdateAnimationComplete();
        return;
    }
    _playerCurrentPosition -= _progressAmount;
    // Stored before the animation starts, so the new place is kept even if the animation is cut
    // short.
    Player().SetLeaderboardPosition(_playerCurrentPosition);
    // Subscribed before the reordering starts, so its completion can't be missed.
    _orderingCompleted = frame->OrderingCompleted.Subscribe(this, &LeaderboardTableElement::OnOrderingCompleted);
    frame->ReorderCompetitors(std::move(onUpdateAnimationComplete));
}

void LeaderboardTableElement::OnOrderingCompleted() {
    // The subscription serves one animation; PlayUpdateAnimation makes a new one for the next.
    _orderingCompleted.Reset();
    ProgressUpdateCompleted.Raise();
}

void LeaderboardTableElement::Reset() {
    if (auto* frame = _competitorsFrame.Get()) frame->Reset();
}

// Builds a readable list of the leagues and their limits; with no leagues the text is empty.
std::string LeaderboardTableElement::LeagueDump() const {
    std::string out;
    for (const auto& league : _leagueData) {
        out += "\nLeague Name: " + league.LeagueName;
        out += fmt::format("\nTotal Competitors: {0}", league.PlayerCount);
        out += fmt::format("\nMin Progress: {0}", league.MINProgressAmount);
        out += fmt::format("\nMax Progress: {0}\n", league.MAXProgressAmount);
    }
    return out;
}

}  // namespace Trialkit::VantorFakeLeaderboard::UI
