// The mixer on OpenAL Soft's loopback device: what it renders for positions, pauses, starts and stops.
#include "audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "audio/audio_system.hpp"
#include "audio/spsc_queue.hpp"

namespace {

using audio::Mixer;

// The floor of 1e-9 keeps log10 away from zero, so digital silence comes out as about -180 dB
// instead of minus infinity. An amplitude of 0.5 gives about -6 dB.
float Db(float linear) { return 20.0f * std::log10(std::max(linear, 1e-9f)); }

// The sine starts at phase zero, so its first sample is 0. The looped tones last one second at a
// whole number of hertz, so they hold whole cycles and the loop's wrap adds no jump of its own.
audio::Samples Tone(float frequency, float seconds, float amplitude) {
    audio::Samples s(static_cast<std::size_t>(seconds * audio::kRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] =
            amplitude * std::sin(2.0f * std::numbers::pi_v<float> * frequency * static_cast<float>(i) / audio::kRate);
    return s;
}

// Each test gets a fresh mixer. A loopback device renders only when asked, so time passes by the
// samples requested, not by the clock.
struct Loopback : ::testing::Test {
    std::unique_ptr<Mixer> mixer = Mixer::Open({.loopback = true});
    std::vector<float> Render(float seconds) {
        std::vector<float> out;
        mixer->RenderFor(seconds, out);
        return out;
    }
    // The largest step between neighbouring samples of either channel.
    static float MaxJump(const std::vector<float>& a, const std::vector<float>& b = {}) {
        // The two buffers are joined before measuring, so a jump at the seam between them counts
        // too.
        std::vector<float> all = a;
        all.insert(all.end(), b.begin(), b.end());
        float jump = 0.0f;
        // Left and right samples alternate, so i - 2 is the previous sample of the same channel.
        // The first pair has no predecessor and is skipped.
        for (std::size_t i = 2; i < all.size(); ++i) jump = std::max(jump, std::fabs(all[i] - all[i - 2]));
        return jump;
    }
};

TEST_F(Loopback, RendersOnTheLoopbackDeviceWithHrtf) {
    ASSERT_EQ(mixer->Kind(), audio::Output::Loopback);
    EXPECT_TRUE(mixer->HrtfOn());
}

TEST_F(Loopback, ASoundLeftOfTheListenerIsLouderInTheLeftChannel) {
    // The engine's point one metre to the camera's left, the camera at the origin looking along +z.
    mixer->SetListener({}, audio::AudioSystem::ToAl({0, 0, 1}), audio::AudioSystem::ToAl({0, 1, 0}));
    const auto loop = mixer->StartLoop(mixer->Load(Tone(440.0f, 1.0f, 0.5f)), audio::Bus::Effects);
    mixer->SetVoice(loop, 1.0f, 1.0f, audio::AudioSystem::ToAl({-1, 0, 0}));
    // This first 0.1 s is thrown away, so that the loop's start does not enter the measurement.
    Render(0.1f);
    const auto out = Render(0.5f);
    // Both measurements step by 2 through the same buffer. The right channel starts one value
    // later, and its size is one less so that it ends with the buffer.
    const auto left = audio::Measure(out.data(), out.size(), 2),
               right = audio::Measure(out.data() + 1, out.size() - 1, 2);
    // 3 dB means the left rms is at least about 1.41 times the right.
    EXPECT_GE(Db(left.rms) - Db(right.rms), 3.0f);
}

TEST_F(Loopback, SilentBeforeTheFirstSoundAndWhilePausedThenResumesWhereItWas) {
    const auto before = Render(0.2f);
    // -70 dB is a peak of about 0.0003, so a tiny residue passes but no audible tone does.
    EXPECT_LT(Db(audio::Measure(before.data(), before.size()).peak), -70.0f);
    const auto loop = mixer->StartLoop(mixer->Load(Tone(300.0f, 1.0f, 0.5f)), audio::Bus::Effects);
    mixer->SetVoice(loop, 1.0f, 1.0f, {0, 0, -1});
    const auto playing = Render(0.2f);
    // A sine of amplitude 0.5 has an rms of about 0.35, or -9 dB. The bound of -30 dB leaves room
    // for what gains and positioning take away.
    EXPECT_GT(Db(audio::Measure(playing.data(), playing.size()).rms), -30.0f);
    mixer->SetPaused(true);
    for (int frame = 0; frame < 2; ++frame) Render(1.0f / 60);  // the fade
    const auto paused = Render(0.5f);
    EXPECT_LT(Db(audio::Measure(paused.data(), paused.size()).peak), -70.0f);
    mixer->SetPaused(false);
    const auto resumed = Render(0.2f);
    EXPECT_GT(Db(audio::Measure(resumed.data(), resumed.size()).rms), -30.0f);
}

// A loud low tone changes by at most 0.012 from one sample to the next; a start or stop without a
// fade would jump by up to its amplitude.
TEST_F(Loopback, StartsStopsAndPausesFadeWithoutAClick) {
    // About four times the tone's own largest step, yet far below the 0.9 that a cut at the crest
    // would give.
    constexpr float kBound = 0.05f;
    const auto tone = mixer->Load(Tone(100.0f, 1.0f, 0.9f));
    const auto loop = mixer->StartLoop(tone, audio::Bus::Effects);
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The steps run in this order on one mixer, each from the state the one before left: the
    // resume needs the pause, and the stop needs a loop that sounds again.
    const Step steps[] = {
        {"loop fades in",
         [&] {
             mixer->SetVoice(loop, 1.0f, 1.0f, {0, 0, -1});
         }},
        {"pause", [&] { mixer->SetPaused(true); }},
        {"resume", [&] { mixer->SetPaused(false); }},
        {"loop stops", [&] { mixer->StopLoop(loop); }},
        {"mute", [&] { mixer->SetVolumes({.muted = true}); }},
    };
    auto last = Render(0.1f);
    for (const auto& step : steps) {
        step.act();
        const auto next = Render(0.1f);
        // The last 64 values, 32 stereo frames, of the previous buffer go in front of the new one,
        // so a click at the very moment of the command is caught.
        EXPECT_LT(MaxJump(std::vector<float>(last.end() - 64, last.end()), next), kBound) << step.what;
        last = next;
    }
}

TEST_F(Loopback, TheSameCommandsRenderTheSameSamples) {
    auto other = Mixer::Open({.loopback = true});
    std::vector<float> a, b;
    for (auto* m : {mixer.get(), other.get()}) {
        // Each mixer loads the tone itself and plays the handle it got back.
        const auto sound = m->Load(Tone(660.0f, 0.3f, 0.4f));
        m->SetListener({}, {0, 0, -1}, {0, 1, 0});
        m->Play(sound, audio::Bus::Effects, {0.5f, 0, -1});
        // 0.4 s outlasts the 0.3 s tone, so its end is compared as well. The samples must match
        // exactly, not just closely.
        m->RenderFor(0.4, m == mixer.get() ? a : b);
    }
    EXPECT_EQ(a, b);
}

TEST(MixerTest, CommandsToASilentMixerAreDropped) {
    // No sound card, no loopback: what Open falls back to.
    auto mixer = Mixer::Open({.loopback = false});
    if (mixer->Kind() != audio::Output::Silent) GTEST_SKIP() << "this machine has an audio device";
    mixer->Play(mixer->Load(Tone(440.0f, 0.1f, 0.5f)), audio::Bus::Effects, {});
    // Filled with ones, so a peak of zero proves that Render wrote silence over the whole buffer.
    // 256 frames of two channels are the 512 values.
    std::vector<float> out(512, 1.0f);
    mixer->Render(out.data(), 256);
    EXPECT_EQ(audio::Measure(out.data(), out.size()).peak, 0.0f);
}

TEST(SpscQueueTest, OneProducerAndOneConsumerSeeEveryItemInOrder) {
    // With 64 places for 100000 items, the indices wrap round many times while both threads run.
    audio::SpscQueue<int, 64> queue;
    constexpr int kItems = 100000;
    std::thread producer([&] {
        // The counter moves on only after a successful push, so a full queue makes the producer
        // try the same value again and none is skipped.
        for (int i = 0; i < kItems;)
            if (queue.Push(i)) ++i;
    });
    int expected = 0;
    while (expected < kItems) {
        if (auto v = queue.Pop()) {
            ASSERT_EQ(*v, expected);
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(queue.Empty());
}

TEST(SpscQueueTest, AFullQueueRefusesAPush) {
    // All four places of the template argument are usable. The fifth push is refused without
    // harming the oldest item, and one pop makes room for one push.
    audio::SpscQueue<int, 4> queue;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(i));
    EXPECT_FALSE(queue.Push(4));
    EXPECT_EQ(queue.Pop(), 0);
    EXPECT_TRUE(queue.Push(4));
}

}  // namespace
