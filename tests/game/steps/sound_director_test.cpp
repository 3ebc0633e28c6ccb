// How a drag's speed becomes the loudness and brightness of a texture, rendered through the loopback
// device on the materials of content/.
#include "game/steps/sound_director.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/mixer.hpp"
#include "audio/sound_bank.hpp"

namespace {

using Hushvale::SoundDirector;

float RmsDb(const std::vector<float>& s) {
    return 20.0f * std::log10(std::max(audio::Measure(s.data(), s.size()).rms, 1e-9f));
}

// Half a second of a texture driven at a steady drag speed, after its fade-in.
float TextureRms(const std::string& material, bool lick, float speed) {
    auto mixer = audio::Mixer::Open({.loopback = true});
    audio::SoundBank bank;
    EXPECT_TRUE(bank.Load(*mixer, HUSHVALE_CONTENT_DIR));
    const auto& sounds = bank.ForMaterial(material);
    const auto voice = mixer->StartLoop(lick ? sounds.lick : sounds.scratch, audio::Bus::Effects);
    mixer->SetVoice(voice, SoundDirector::TextureGain(speed), SoundDirector::TextureBrightness(speed), {0, 0, -0.6f});
    std::vector<float> out;
    mixer->RenderFor(0.1, out);
    mixer->RenderFor(0.5, out);
    return RmsDb(out);
}

TEST(SoundDirectorTest, AFastDragIsAtLeastSixDbLouderThanASlowOne) {
    for (const char* material : {"glass", "sponge", "wood"}) {
        for (const bool lick : {false, true}) {
            const float slow = TextureRms(material, lick, 0.15f), fast = TextureRms(material, lick, 1.5f);
            EXPECT_GE(fast - slow, 6.0f) << material << (lick ? " lick" : " scratch") << ": " << slow << " / " << fast;
        }
    }
}

TEST(SoundDirectorTest, AStillFingerIsSilentAndBrightnessGrowsWithSpeed) {
    EXPECT_EQ(SoundDirector::TextureGain(0.0f), 0.0f);
    EXPECT_LT(SoundDirector::TextureBrightness(0.2f), SoundDirector::TextureBrightness(1.0f));
    EXPECT_EQ(SoundDirector::TextureGain(10.0f), 1.0f);
}

}  // namespace
