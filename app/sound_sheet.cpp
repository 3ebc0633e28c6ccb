// Renders short performances of each trigger kind on a material through the loopback device, as the
// game drives the sound (strikes from both hands on the tap clip's finger landings, textures following a
// drag that speeds up, holds still and goes on), into a WAV for listening and for spectrograms
// (scripts/sound-docs).
//   hushvale-sound-sheet CONTENT_DIR MATERIAL tap|scratch|lick OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/files.hpp"
#include "audio/mixer.hpp"
#include "audio/sound_bank.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/hand_behaviour.hpp"
#include "game/steps/sound_director.hpp"

namespace {

constexpr double kFrame = 1.0 / 60;

// The drag speed (screen heights a second) over the sheet: 3 s speeding up, 0.6 s still, 1.4 s steady.
float SpeedAt(double t) {
    if (t < 3.0) return static_cast<float>(0.1 + t / 3.0 * 1.4);
    if (t < 3.6) return 0.0f;
    return 0.8f;
}

// The tap clip's finger landings in one pass of it, in seconds, as the hands' animator plays them.
struct Landings {
    std::vector<double> times;
    double length = 0.0;
};

Landings TapLandings() {
    Landings landings;
    const std::string tap = Hushvale::HandAnimationName(Hushvale::HandAnimationType::Tap);
    const auto controller = Hushvale::HandAnimatorController();
    for (const auto& layer : controller->layers)
        for (const auto& state : layer.states) {
            if (state.name != tap || !state.clip || state.speed <= 0.0f) continue;
            landings.length = state.clip->Length() / state.speed;
            for (const auto& event : state.clip->events)
                if (event.functionName == "PlayFingerParticle") landings.times.push_back(event.time / state.speed);
        }
    std::sort(landings.times.begin(), landings.times.end());
    return landings;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CONTENT_DIR MATERIAL tap|scratch|lick OUT.wav\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[3];
    auto mixer = audio::Mixer::Open({.loopback = true});
    audio::SoundBank bank;
    std::string error;
    if (!bank.Load(*mixer, argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto& sounds = bank.ForMaterial(argv[2]);
    audio::WavWriter wav;
    if (!wav.Open(argv[4])) return 1;
    mixer->SetListener({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    const auto voice =
        kind == "tap" ? -1 : mixer->StartLoop(kind == "lick" ? sounds.lick : sounds.scratch, audio::Bus::Effects);
    const Landings landings = TapLandings();
    if (kind == "tap" && (landings.times.empty() || landings.length <= 0.0)) {
        std::fprintf(stderr, "the tap clip lands no finger\n");
        return 1;
    }
    std::vector<float> block;
    std::uint64_t strike = 0;
    double clip = -1.0;  // seconds into the tap clip; < 0 while the hands are idle
    for (double t = 0.0; t < 5.5; t += kFrame) {
        const bool performing = t >= 0.25 && t < 5.0;
        const float speed = performing ? SpeedAt(t - 0.25) : 0.0f;
        // The item sits half a metre ahead; the hands a little left and right of it.
        if (kind == "tap") {
            // A still finger sends the hands to idle; moving again starts the clip over, as in the game.
            if (speed <= 0.0f) {
                clip = -1.0;
            } else {
                // The landings this frame's step of the clip passes, each from both hands at once.
                const double from = clip, to = std::max(clip, 0.0) + kFrame;
                for (double pass = std::floor(std::max(from, 0.0) / landings.length) * landings.length; pass < to;
                     pass += landings.length)
                    for (const double at : landings.times)
                        if (pass + at > from && pass + at <= to)
                            for (const float side : {-0.08f, 0.08f})
                                mixer->Play(sounds.impacts[strike++ % sounds.impacts.size()], audio::Bus::Effects,
                                            {side, -0.1f, -0.5f}, Hushvale::SoundDirector::kImpactGain);
                clip = to;
            }
        } else {
            const float sway = 0.1f * static_cast<float>(std::sin(t * 4.0));
            mixer->SetVoice(voice, Hushvale::SoundDirector::TextureGain(speed),
                            Hushvale::SoundDirector::TextureBrightness(speed), {sway, -0.1f, -0.5f});
        }
        mixer->RenderFor(kFrame, block);
        wav.Write(block);
    }
    return 0;
}
