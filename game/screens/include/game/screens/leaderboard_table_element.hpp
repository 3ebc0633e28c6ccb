#pragma once
// The league table on the game-over panel: a simulated ladder the player climbs a few places per
// level, promoted to the next league on reaching rank 1. Only the league index and rank are stored.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/json.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/screens/leaderboard_competitors_frame.hpp"
#include "game/screens/leaderboard_league_indicator_element.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

struct LeagueData {
    std::string LeagueName;
    int PlayerCount = 0;
    int MINProgressAmount = 1;
    int MAXProgressAmount = 1;
};

// The designer's league list, competitor names and flags: {"leagues": [...], "names": [...],
// "flags": {...}}. Returns false (and says why) when something is missing or out of range.
struct LeaderboardContent {
    std::vector<LeagueData> leagues;
    std::vector<std::string> names;
    CountryFlagsContainer flags;

    bool Load(const engine::Json& document, std::string* error);
    static bool LoadFile(const std::string& path, LeaderboardContent* out, std::string* error);
};

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts

namespace Trialkit::VantorFakeLeaderboard::UI {

class LeaderboardTableElement : public engine::Component {
public:
    static constexpr float PlayerElementMoveMinTime = 0.5f;
    static constexpr float PlayerElementMoveMaxTime = 2.0f;

    engine::Event<> ProgressUpdateCompleted;

    engine::Ref<LeaderboardCompetitorsFrame> _competitorsFrame;
    std::vector<engine::Ref<LeaderboardLeagueIndicatorElement>> _leagueIndicatorElements;
    engine::Ref<engine::Text> _leagueIndicatorText;
    std::vector<Scripts::LeagueData> _leagueData;

    void Initialize();
    void UpdateLeaderboard();
    void PlayUpdateAnimation(std::function<void()> onUpdateAnimationComplete);
    void Reset();
    const std::vector<Scripts::LeagueData>& LeagueData() const { return _leagueData; }
    LeaderboardCompetitorsFrame* CompetitorsFrame() const { return _competitorsFrame.Get(); }

    int PlayerCurrentPosition() const { return _playerCurrentPosition; }
    int ProgressAmount() const { return _progressAmount; }
    int CurrentLeagueDataIndex() const { return _currentLeagueDataIndex; }
    bool IsLeaderboardCompleted() const;

    // The league list as the debug options show it.
    std::string LeagueDump() const;

private:
    void OnOrderingCompleted();

    int _playerCurrentPosition = 0;
    int _progressAmount = 0;
    int _currentLeagueDataIndex = 0;
    Scripts::LeagueData _currentLeagueData;
    engine::Subscription _orderingCompleted;  // from the update animation's start to the frame's reordering end
};

}  // namespace Trialkit::VantorFakeLeaderboard::UI
