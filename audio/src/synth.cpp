/*
 * Synthesises impacts, texture loops, ambience loops and interface cues as buffers of float
 * samples, each determined by its parameters and seed. A builder starts its own Noise, then shapes
 * noise through Band or adds sine partials to a buffer. One-shot sounds end with FadeEnds and
 * Normalize, loops with CloseLoop and NormalizeRms. The level step comes last because it measures
 * the finished waveform. Nothing is shared between calls, but the order of random draws inside a
 * builder is part of its result.
 */
#include "audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A small deterministic generator (splitmix64): the same seed gives the same sound everywhere.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    std::uint64_t Next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, which a float holds exactly, so the result cannot round up to 1.
    float Uniform() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ULL << 24); }  // [0, 1)
    float White() { return 2.0f * Uniform() - 1.0f; }

private:
    std::uint64_t _state;
};

// One-pole filters, enough for shaping noise bands at build time of a sound.
struct OnePole {
    float a = 0.0f;
    float z = 0.0f;
    explicit OnePole(float cutoff) : a(1.0f - std::exp(-kTwoPi * cutoff / static_cast<float>(kRate))) {}
    // Moves the memory z towards the input by the fraction a. High calls Low and so advances the
    // same memory, which is why each filter instance serves one signal in one role.
    float Low(float x) { return z += a * (x - z); }
    float High(float x) { return x - Low(x); }
};

std::size_t Frames(float seconds) { return static_cast<std::size_t>(seconds * static_cast<float>(kRate)); }

// Raised-cosine fades at both ends.
void FadeEnds(Samples& s, float inSeconds, float outSeconds) {
    // Both fades are clamped to the buffer, so a very short sound is faded over its whole length.
    // The gain at i = 0 is zero, so the first and last samples become silent and playback starts
    // and stops without a click.
    const std::size_t in = std::min(s.size(), Frames(inSeconds));
    const std::size_t out = std::min(s.size(), Frames(outSeconds));
    for (std::size_t i = 0; i < in; ++i)
        s[i] *= 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(in));
    for (std::size_t i = 0; i < out; ++i)
        s[s.size() - 1 - i] *=
            0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(out));
}

void Normalize(Samples& s, float peak) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    // A silent or empty buffer is left alone, as the scale would divide by zero.
    if (m <= 0.0f) return;
    for (float& v : s) v *= peak / m;
}

// Sets the average level rather than the peak, so sounds of different character come out about
// equally loud. Single peaks can rise well above rms.
void NormalizeRms(Samples& s, float rms) {
    const Level level = Measure(s.data(), s.size());
    if (level.rms <= 0.0f) return;
    for (float& v : s) v *= rms / level.rms;
}

// A loop whose last `overlap` seconds are cross-faded into its start, so it repeats without a seam.
Samples CloseLoop(Samples s, float overlapSeconds) {
    // At most half the buffer, so the tail being folded in never overlaps the head that receives
    // it.
    const std::size_t overlap = std::min(s.size() / 2, Frames(overlapSeconds));
    const std::size_t length = s.size() - overlap;
    for (std::size_t i = 0; i < overlap; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(overlap);
        const float in = std::sin(0.5f * std::numbers::pi_v<float> * t);
        const float out = std::cos(0.5f * std::numbers::pi_v<float> * t);
        // At i = 0 the result is s[length], the sample that originally followed the new last one,
        // so the wrap continues the waveform. The squares of the two gains add up to 1, which
        // keeps the power of noise steady through the fade.
        s[i] = s[i] * in + s[length + i] * out;
    }
    s.resize(length);
    return s;
}

// Band-passed noise with an optional crackle of grains.
Samples Band(Noise& noise, std::size_t frames, float low, float high, float grain) {
    Samples s(frames);
    // One high-pass followed by two low-passes in series, so the band falls off more steeply above
    // than below.
    OnePole hp(low), lp1(high), lp2(high);
    float envelope = 0.0f;
    const float grainDecay = std::exp(-1.0f / (0.004f * static_cast<float>(kRate)));
    const float grainsPerFrame = 60.0f / static_cast<float>(kRate);
    for (auto& v : s) {
        // Starts about 60 grains a second at random moments, each at a strength of 0.4 to 1 and
        // fading with a time constant of 4 ms.
        if (noise.Uniform() < grainsPerFrame) envelope = 0.4f + 0.6f * noise.Uniform();
        envelope *= grainDecay;
        // A grain of 0 gives steady noise, 1 gives only the crackle, and values between mix the
        // two.
        const float x = noise.White() * ((1.0f - grain) + grain * 3.0f * envelope);
        v = lp2.Low(lp1.Low(hp.High(x)));
    }
    return s;
}

float Sine(float frequency, std::size_t i) {
    return std::sin(kTwoPi * frequency * static_cast<float>(i) / static_cast<float>(kRate));
}

// A note of a UI sound: a sine with a few harmonics, an attack and an exponential fall.
void AddNote(Samples& s, float at, float frequency, float decay, float amplitude, float bright = 0.3f) {
    const std::size_t start = Frames(at);
    for (std::size_t i = start; i < s.size(); ++i) {
        const std::size_t k = i - start;
        const float t = static_cast<float>(k) / static_cast<float>(kRate);
        const float attack = std::min(1.0f, t / 0.002f);
        const float e = amplitude * attack * std::exp(-t / decay);
        // Stops once the note is inaudible. The time test is needed because the attack starts from
        // zero and would otherwise end the loop on its first sample.
        if (e < 1e-5f && t > 0.01f) break;
        s[i] +=
            e * (Sine(frequency, k) + bright * Sine(2.0f * frequency, k) + 0.5f * bright * Sine(3.0f * frequency, k));
    }
}

// A sine gliding from one frequency to the other under a half-sine swell, so it begins and ends
// near silence without a separate fade.
void AddChirp(Samples& s, float at, float from, float to, float seconds, float amplitude) {
    const std::size_t start = Frames(at);
    const std::size_t n = Frames(seconds);
    float phase = 0.0f;
    for (std::size_t k = 0; k < n && start + k < s.size(); ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        // The phase is summed step by step because the frequency changes on each sample;
        // multiplying the current frequency by the time would sweep too far.
        phase += kTwoPi * (from + (to - from) * t) / static_cast<float>(kRate);
        s[start + k] += amplitude * std::sin(std::numbers::pi_v<float> * t) * std::sin(phase);
    }
}

}  // namespace

// Reads every stride-th sample, so one channel of interleaved audio can be measured. count is the
// length of the whole array: 6 with a stride of 2 reads samples 0, 2 and 4. The stride must be at
// least 1 or the loop would not advance.
Level Measure(const float* samples, std::size_t count, std::size_t stride) {
    Level level;
    // Summed in double so that small squares are not lost against a large total in long buffers.
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += stride, ++n) {
        level.peak = std::max(level.peak, std::fabs(samples[i]));
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    level.rms = n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
    return level;
}

Samples Impact(const Material& material, std::uint64_t seed) {
    Noise noise(seed);
    float longest = 0.01f;
    for (const auto& m : material.modes) longest = std::max(longest, m.decay);
    // Six decay times bring the slowest mode down to about 0.25% of its start. A longest decay of
    // 0.1 s gives 0.62 s, and decays above roughly 0.25 s hit the 1.5 s cap.
    Samples s(Frames(std::min(1.5f, 6.0f * longest + 0.02f)));
    for (const auto& m : material.modes) {
        // Each strike lands a little differently: frequencies and weights wander by a few percent.
        const float f = m.frequency * (1.0f + 0.02f * noise.White());
        const float a = m.amplitude * (0.85f + 0.3f * noise.Uniform());
        // A random phase lets a mode start away from zero; the short fade-in below removes the
        // click this would cause.
        const float phase = kTwoPi * noise.Uniform();
        const float fall = 1.0f / (m.decay * static_cast<float>(kRate));
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float e = a * std::exp(-static_cast<float>(i) * fall);
            if (e < 1e-6f) break;
            s[i] += e * std::sin(kTwoPi * f * static_cast<float>(i) / static_cast<float>(kRate) + phase);
        }
    }
    // The knock: a short burst of filtered noise, the contact of the finger.
    OnePole lp(material.knockCutoff);
    // The knock dies with a 6 ms time constant, whatever the decay of the modes.
    const float knockFall = 1.0f / (0.006f * static_cast<float>(kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float e = material.knock * 4.0f * std::exp(-static_cast<float>(i) * knockFall);
        s[i] += lp.Low(noise.White() * e);
    }
    FadeEnds(s, 0.0008f, 0.01f);
    // Scales the whole mix, so mode amplitudes and knock set only the balance between them, while
    // impactLevel alone sets the peak.
    Normalize(s, material.impactLevel);
    return s;
}

Samples TextureLoop(const Texture& texture, float seconds, std::uint64_t seed) {
    Noise noise(seed);
    // Makes 0.1 s more than asked for, which CloseLoop folds back: a 2 s loop starts as 2.1 s of
    // noise.
    Samples s = Band(noise, Frames(seconds + 0.1f), texture.low, texture.high, texture.grain);
    s = CloseLoop(std::move(s), 0.1f);
    NormalizeRms(s, 0.35f * texture.level);
    return s;
}

Samples AmbienceLoop(Ambience ambience, std::uint64_t seed) {
    Noise noise(seed);
    // The extra 0.1 s is used up by CloseLoop, leaving 6 s.
    const std::size_t frames = Frames(6.1f);
    Samples s;
    switch (ambience) {
        case Ambience::Cozy: s = Band(noise, frames, 40.0f, 400.0f, 0.0f); break;  // a warm room tone
        case Ambience::Garden: {                                                   // rain on the window: hiss and drops
            s = Band(noise, frames, 800.0f, 6000.0f, 0.9f);
            break;
        }
        case Ambience::Neon: {  // mains hum and its harmonics over a faint hiss
            s = Band(noise, frames, 2000.0f, 8000.0f, 0.0f);
            for (auto& v : s) v *= 0.15f;
            for (std::size_t i = 0; i < frames; ++i)
                s[i] += 0.5f * Sine(60.0f, i) + 0.3f * Sine(120.0f, i) + 0.12f * Sine(180.0f, i);
            break;
        }
        case Ambience::Sunset: {  // evening birds over a soft wind
            s = Band(noise, frames, 100.0f, 900.0f, 0.0f);
            for (auto& v : s) v *= 0.5f;
            for (int bird = 0; bird < 7; ++bird) {
                // Starts lie between 0.3 and 5.5 s. The third call begins 0.18 s later and lasts
                // 0.06 s, so the birds end by 5.74 s and stay clear of the stretches that
                // CloseLoop blends.
                const float at = 0.3f + 5.2f * noise.Uniform();
                const float pitch = 2500.0f + 1500.0f * noise.Uniform();
                for (int call = 0; call < 3; ++call)
                    AddChirp(s, at + 0.09f * static_cast<float>(call), pitch, pitch * 1.3f, 0.06f, 0.6f);
            }
            break;
        }
        case Ambience::Snow: {  // wind that swells and falls
            s = Band(noise, frames, 200.0f, 1500.0f, 0.0f);
            // The gain swings between 0.1 and 1. At 0.33 Hz almost two full swells fit into 6 s,
            // so the level at the end of the loop nearly meets the level at its start.
            for (std::size_t i = 0; i < frames; ++i)
                s[i] *= 0.55f + 0.45f * std::sin(kTwoPi * 0.33f * static_cast<float>(i) / static_cast<float>(kRate));
            break;
        }
    }
    s = CloseLoop(std::move(s), 0.1f);
    // Brings every ambience to the same quiet level; the gains in the cases above only balance the
    // layers within one.
    NormalizeRms(s, 0.008f);
    return s;
}

// Only Confetti and CoinFly draw from the noise, so the seed makes no difference to the other
// cues.
Samples CueSound(Cue cue, std::uint64_t seed) {
    Noise noise(seed);
    Samples s;
    switch (cue) {
        case Cue::Press:
            s.assign(Frames(0.06f), 0.0f);
            AddNote(s, 0.0f, 1800.0f, 0.008f, 0.5f);
            break;
        case Cue::Release:
            s.assign(Frames(0.06f), 0.0f);
            AddNote(s, 0.0f, 1400.0f, 0.007f, 0.4f);
            break;
        case Cue::Tick:
        case Cue::CounterTick:
            s.assign(Frames(0.04f), 0.0f);
            AddNote(s, 0.0f, cue == Cue::Tick ? 3200.0f : 2600.0f, 0.004f, 0.4f, 0.1f);
            break;
        case Cue::Purchase:
            s.assign(Frames(0.6f), 0.0f);
            AddNote(s, 0.0f, 1318.5f, 0.12f, 0.4f);
            AddNote(s, 0.09f, 1975.5f, 0.2f, 0.4f);
            break;
        case Cue::CommentPop:
            s.assign(Frames(0.12f), 0.0f);
            AddChirp(s, 0.0f, 500.0f, 1400.0f, 0.07f, 0.6f);
            break;
        case Cue::Confetti: {
            s = Band(noise, Frames(0.7f), 1500.0f, 9000.0f, 1.0f);
            // At 0.7 s the burst has fallen to about 6%, and FadeEnds closes the rest.
            for (std::size_t i = 0; i < s.size(); ++i) s[i] *= std::exp(-static_cast<float>(i) / (0.25f * kRate));
            break;
        }
        case Cue::CoinFly: {
            s = Band(noise, Frames(0.35f), 1000.0f, 5000.0f, 0.0f);
            // A half-sine gain over the full length, so the noise swells and sinks as if passing
            // by.
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] *= std::sin(std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(s.size()));
            break;
        }
        case Cue::CoinLand:
            s.assign(Frames(0.4f), 0.0f);
            AddNote(s, 0.0f, 2637.0f, 0.09f, 0.4f, 0.6f);
            AddNote(s, 0.0f, 3951.0f, 0.05f, 0.25f, 0.2f);
            break;
        case Cue::LeagueClimb:
            s.assign(Frames(0.9f), 0.0f);
            // Four notes, each four semitones above the last and 0.08 s later: about 523, 659, 831
            // and 1047 Hz, one octave in all.
            for (int i = 0; i < 4; ++i)
                AddNote(s, 0.08f * static_cast<float>(i),
                        523.25f * std::pow(2.0f, static_cast<float>(i) * 4.0f / 12.0f), 0.2f, 0.3f);
            break;
        case Cue::LevelComplete:
            s.assign(Frames(1.6f), 0.0f);
            for (float f : {523.25f, 659.25f, 783.99f, 1046.5f}) AddNote(s, 0.0f, f, 0.5f, 0.2f, 0.4f);
            AddNote(s, 0.15f, 1568.0f, 0.4f, 0.15f);
            break;
    }
    FadeEnds(s, 0.001f, 0.01f);
    // Peaks are levelled here, so the amplitudes above matter only between notes of one cue: Press
    // and Release both end at 0.4 despite their different values.
    Normalize(s, cue == Cue::Tick || cue == Cue::CounterTick || cue == Cue::Confetti ? 0.25f : 0.4f);
    return s;
}

// Matches parts of the name, case-sensitively, and the first hit wins: "Snow Garden" is Garden. A
// name with no match gets Cozy.
Ambience AmbienceFor(std::string_view name) {
    auto has = [name](std::string_view word) { return name.find(word) != std::string_view::npos; };
    if (has("Garden") || has("garden") || has("Greenhouse")) return Ambience::Garden;
    if (has("Neon") || has("neon") || has("Arcade")) return Ambience::Neon;
    if (has("Sunset") || has("sunset") || has("Beach")) return Ambience::Sunset;
    if (has("Snow") || has("snow") || has("Cabin")) return Ambience::Snow;
    return Ambience::Cozy;
}

}  // namespace audio
