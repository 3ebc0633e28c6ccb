/*
 * Switches the images of one league marker to match whether that league is passed, current or
 * locked.
 */
#include "game/screens/leaderboard_league_indicator_element.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

namespace {

void Show(const engine::Ref<engine::Image>& image, bool on) {
    if (auto* i = image.Get()) i->Owner().SetActive(on);
}

}  // namespace

void LeaderboardLeagueIndicatorElement::SetState(LeagueIndicatorState state) {
    _state = state;
    // Everything is hidden first, so each case names just the images it needs and nothing from the
    // previous state stays visible. Current alone shows the background and frame.
    Show(_background, false);
    Show(_outerFrame, false);
    Show(_disabledCupImage, false);
    Show(_enabledCupImage, false);
    switch (state) {
        case LeagueIndicatorState::Passed: Show(_enabledCupImage, true); break;
        case LeagueIndicatorState::Current:
            Show(_background, true);
            Show(_enabledCupImage, true);
            Show(_outerFrame, true);
            break;
        case LeagueIndicatorState::Locked: Show(_disabledCupImage, true); break;
    }
}

}  // namespace Trialkit::VantorFakeLeaderboard::UI
