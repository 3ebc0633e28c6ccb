/*
 * Declares the cup of a single league, with separate images for its enabled and disabled look and
 * a state that outside code reads through State and changes through SetState.
 */
#pragma once
// One league's cup above the table: locked, current or passed.
#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Trialkit::VantorFakeLeaderboard::UI {

enum class LeagueIndicatorState { Locked = 0, Current = 1, Passed = 2 };

class LeaderboardLeagueIndicatorElement : public engine::Component {
public:
    engine::Ref<engine::Image> _background;
    engine::Ref<engine::Image> _outerFrame;
    engine::Ref<engine::Image> _disabledCupImage;
    engine::Ref<engine::Image> _enabledCupImage;
    std::string LeagueName;

    void SetState(LeagueIndicatorState state);
    LeagueIndicatorState State() const { return _state; }

private:
    // A new cup reports Locked until SetState is called.
    LeagueIndicatorState _state = LeagueIndicatorState::Locked;
};

}  // namespace Trialkit::VantorFakeLeaderboard::UI
