#pragma once
// Sounds made from numbers: modal impacts, band-limited noise textures that loop without a seam,
// room tones and short UI sounds. Every function is deterministic in its seed and returns mono samples
// in [-1, 1] at kRate, starting and ending on a short fade so no start or stop clicks.
#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/materials.hpp"

namespace audio {

inline constexpr int kRate = 48000;

using Samples = std::vector<float>;

Samples Impact(const Material& material, std::uint64_t seed);
// A loop of `seconds` whose end runs into its start.
Samples TextureLoop(const Texture& texture, float seconds, std::uint64_t seed);
enum class Ambience { Cozy, Garden, Neon, Sunset, Snow };
Samples AmbienceLoop(Ambience ambience, std::uint64_t seed);
enum class Cue {
    Press,
    Release,
    Tick,
    Purchase,
    CommentPop,
    CounterTick,
    Confetti,
    CoinFly,
    CoinLand,
    LeagueClimb,
    LevelComplete
};
Samples CueSound(Cue cue, std::uint64_t seed);
// The ambience of a level from its name ("Cozy", "Garden", ...); Cozy when none matches.
Ambience AmbienceFor(std::string_view levelName);

// Peak and RMS of samples, in linear units.
struct Level {
    float peak = 0.0f;
    float rms = 0.0f;
};
Level Measure(const float* samples, std::size_t count, std::size_t stride = 1);

}  // namespace audio
