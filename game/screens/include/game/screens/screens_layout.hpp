#pragma once
// Builds the game-over panel's elements in code: the league table with its cups and rows, the coin
// counter and the coin flight. The start-up scene and the tests use the same layout.
#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/screens/leaderboard_table_element.hpp"

namespace Hushvale {

class CurrencyElement;
class MovingCoinAnimator;
class GameOverPanel;

namespace ScreensLayout {

// A table with one cup per league and five rows, centred in `parent`.
Trialkit::VantorFakeLeaderboard::UI::LeaderboardTableElement* BuildLeaderboardTable(
    engine::SceneObject* parent, const Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent& content);

// A coin counter at the top right of `parent`.
CurrencyElement* BuildCurrencyElement(engine::SceneObject* parent);

// A coin flight of `coins` coins into `target`.
MovingCoinAnimator* BuildMovingCoinAnimator(engine::SceneObject* parent, engine::RectTransform* target, int coins);

// Fills an (inactive) panel object holding `view` with both layouts, the counter and the coins.
void BuildGameOverPanel(GameOverPanel* view,
                        const Trialkit::VantorFakeLeaderboard::Scripts::LeaderboardContent& content, bool adsAvailable,
                        bool leaderboardActive);

}  // namespace ScreensLayout
}  // namespace Hushvale
