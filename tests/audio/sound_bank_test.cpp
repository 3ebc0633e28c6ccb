// The sounds made from content/: materials, their impacts and textures, the cues and the voice.
#include "audio/sound_bank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "audio/files.hpp"
#include "audio/materials.hpp"
#include "audio/synth.hpp"

namespace {

// A file that cannot be opened gives an empty string and no error here, so it is the callers'
// checks on the parsed result that must notice.
std::string Content(const std::string& file) {
    std::ifstream in(std::string(HUSHVALE_CONTENT_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sound starts and ends close to zero (its fades), and never reaches full scale.
void ExpectCleanEnds(const audio::Samples& s, const std::string& what) {
    // The size is checked first because front() and back() need a sample to read. A failed ASSERT
    // leaves only this helper, so the caller's loop goes on to the next sound.
    ASSERT_GT(s.size(), 100u) << what;
    EXPECT_LT(std::fabs(s.front()), 0.01f) << what;
    EXPECT_LT(std::fabs(s.back()), 0.01f) << what;
    EXPECT_LT(audio::Measure(s.data(), s.size()).peak, 0.9f) << what;
}

TEST(SoundBankTest, EveryMaterialRingsAndEndsCleanly) {
    const auto table = audio::ParseMaterials(Content("materials.json"));
    ASSERT_TRUE(table);
    for (const auto& [name, material] : *table) {
        ExpectCleanEnds(audio::Impact(material, 1), name + " impact");
        // The second argument is the seed: 1 and 2 must differ, while 3 must give the same samples
        // twice.
        EXPECT_NE(audio::Impact(material, 1), audio::Impact(material, 2)) << name << ": strikes vary";
        EXPECT_EQ(audio::Impact(material, 3), audio::Impact(material, 3)) << name << ": a seed repeats";
    }
}

TEST(SoundBankTest, EveryCueEndsCleanly) {
    // LevelComplete bounds the loop, so the enum's values must run from 0 without gaps, and a cue
    // placed after it would not be covered.
    for (int cue = 0; cue <= static_cast<int>(audio::Cue::LevelComplete); ++cue)
        ExpectCleanEnds(audio::CueSound(static_cast<audio::Cue>(cue), 1), "cue " + std::to_string(cue));
}

TEST(SoundBankTest, EveryItemNamesAKnownMaterial) {
    const auto table = audio::ParseMaterials(Content("materials.json"));
    ASSERT_TRUE(table);
    const auto items = audio::ParseItemMaterials(Content("items.json"));
    // Without this check an empty result would let the loop below pass with nothing compared.
    EXPECT_FALSE(items.empty());
    for (const auto& [item, material] : items) EXPECT_TRUE(table->contains(material)) << item << ": " << material;
}

TEST(SoundBankTest, MalformedMaterialTablesSayWhy) {
    struct Case {
        const char* json;
        const char* says;
    };
    // Each case gets one level deeper than the last: a wrong top level, a material that is no
    // object, an empty list of modes, and a mode of two numbers where three are needed.
    for (const Case c : {Case{"[]", "materials"}, Case{R"({"materials": {"x": 1}})", "x is not an object"},
                         Case{R"({"materials": {"x": {"modes": []}}})", "x has no modes"},
                         Case{R"({"materials": {"x": {"modes": [[1, 2]]}}})", "[Hz, s, amplitude]"}}) {
        std::string error;
        EXPECT_FALSE(audio::ParseMaterials(c.json, &error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.json << ": " << error;
    }
}

TEST(SoundBankTest, EverySuccessWordHasItsWhisper) {
    auto mixer = audio::Mixer::Open({.loopback = true});
    audio::SoundBank bank;
    ASSERT_TRUE(bank.Load(*mixer, HUSHVALE_CONTENT_DIR));
    for (const char* word : {"Satisfying!", "Goosebumps!", "Amazing", "Soo Satisfying!", "Good!", "Tingles!"}) {
        // A handle of 0 or more means the bank knows the word. The file is then decoded
        // separately, since a handle alone would not show that the recording can be heard.
        EXPECT_GE(bank.Word(word), 0) << word;
        const auto decoded = audio::LoadOgg(std::string(HUSHVALE_CONTENT_DIR) + "/sound/voice/" +
                                            audio::SoundBank::WordFile(word) + ".ogg");
        ASSERT_TRUE(decoded) << word;
        EXPECT_GT(audio::Measure(decoded->mono.data(), decoded->mono.size()).peak, 0.1f) << word;
    }
}

TEST(WavTest, WhatIsWrittenReadsBack) {
    const std::string path = ::testing::TempDir() + "/hv_wav_test.wav";
    // These values are exact in binary floating point, and the comparison below is exact too.
    const std::vector<float> samples{0.0f, 0.5f, -0.25f, 1.0f};
    {
        // The inner block ends the writer's life before the file is read back, since no close is
        // called.
        audio::WavWriter wav;
        ASSERT_TRUE(wav.Open(path));
        wav.Write(samples);
        // The second write must append to the first, not replace it, so eight samples are
        // expected.
        wav.Write(samples);
    }
    auto read = audio::ReadWav(path);
    ASSERT_TRUE(read);
    std::vector<float> both = samples;
    both.insert(both.end(), samples.begin(), samples.end());
    EXPECT_EQ(*read, both);
}

}  // namespace
