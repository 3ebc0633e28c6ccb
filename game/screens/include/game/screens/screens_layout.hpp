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

// The palette of the screens: ink on cream cards, with a warm and a cool accent.
inline constexpr engine::Color kInk{0.16f, 0.13f, 0.2f, 1};
inline constexpr engine::Color kCard{0.99f, 0.96f, 0.92f, 0.96f};
inline constexpr engine::Color kWarm{0.93f, 0.45f, 0.5f, 1};
inline constexpr engine::Color kCool{0.25f, 0.62f, 0.66f, 1};
inline constexpr engine::Color kGold{0.98f, 0.78f, 0.25f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};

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
