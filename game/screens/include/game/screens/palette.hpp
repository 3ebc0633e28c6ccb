#pragma once
// The screens' palette: ink on cream cards, a warm and a cool accent, gold for coins, a dusk dim.
#include "engine/math.hpp"

namespace Hushvale::Palette {

using engine::Color;

constexpr Color kInk{0.16f, 0.13f, 0.2f, 1};
constexpr Color kSoftInk{0.36f, 0.32f, 0.42f, 1};
constexpr Color kCard{0.99f, 0.96f, 0.92f, 1};
// The in-game cards let a hint of the scene through; the game-over cards a little less.
constexpr Color kSeeThroughCard{0.99f, 0.96f, 0.92f, 0.94f};
constexpr Color kGameOverCard{0.99f, 0.96f, 0.92f, 0.96f};
constexpr Color kWarm{0.93f, 0.45f, 0.5f, 1};
constexpr Color kCool{0.25f, 0.62f, 0.66f, 1};
constexpr Color kGold{0.98f, 0.78f, 0.25f, 1};
// A coin's inner disc.
constexpr Color kDeepGold{0.85f, 0.6f, 0.12f, 1};
constexpr Color kDim{0.12f, 0.09f, 0.17f, 0.72f};
constexpr Color kWhite{1, 1, 1, 1};

}  // namespace Hushvale::Palette
