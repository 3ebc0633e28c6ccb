// The sound's costs: mixing 32 HRTF sources on OpenAL Soft's loopback device (as a share of one core),
// allocations while the audio side drains the queue and mixes, the frame thread's share of a frame,
// and how long a command waits in the queue before the device's worker applies it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "audio/mixer.hpp"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// The device benchmarks run on OpenAL Soft's null back end, chosen before the library first starts.
const bool g_nullBackEnd = setenv("ALSOFT_DRIVERS", "null", 0) == 0;
}  // namespace

// Counts allocations on any thread while g_counting is set, OpenAL Soft's own included: the C
// allocator's entry points are taken over for this binary and passed on to glibc's.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
static void Count() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    Count();
    return __libc_realloc(p, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
}

namespace {

constexpr int kFrames = 240;  // one 5 ms update of the device

audio::Samples Tone(float frequency, float seconds) {
    audio::Samples s(static_cast<std::size_t>(seconds * audio::kRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.05f * std::sin(2.0f * std::numbers::pi_v<float> * frequency * static_cast<float>(i) / audio::kRate);
    return s;
}

// 16 loops and 16 long one-shots around the listener: 32 sources mixed through HRTF.
std::unique_ptr<audio::Mixer> ThirtyTwoSources() {
    auto mixer = audio::Mixer::Open({.loopback = true, .hrtf = true});
    const auto sound = mixer->Load(Tone(330.0f, 30.0f));
    for (int i = 0; i < 32; ++i) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 32.0f;
        const audio::Point at{std::cos(angle), 0.2f, std::sin(angle)};
        if (i < 16) mixer->SetVoice(mixer->StartLoop(sound, audio::Bus::Effects), 0.5f, 0.7f, at);
        else mixer->Play(sound, audio::Bus::Effects, at, 0.5f);
    }
    std::vector<float> warm(kFrames * 2);
    mixer->Render(warm.data(), kFrames);
    return mixer;
}

void BM_Mix32HrtfSources(benchmark::State& state) {
    auto mixer = ThirtyTwoSources();
    std::vector<float> out(kFrames * 2);
    for (auto _ : state) {
        mixer->Render(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["hrtf"] = mixer->HrtfOn() ? 1 : 0;
    // Seconds of mixing per second of sound: the share of one core.
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / audio::kRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32HrtfSources)->Unit(benchmark::kMicrosecond);

// What the frame thread sends a frame while a texture plays, then the audio side's drain and mix.
void BM_AllocationsWhileMixing(benchmark::State& state) {
    auto mixer = ThirtyTwoSources();
    const auto hit = mixer->Load(Tone(880.0f, 0.1f));
    std::vector<float> out(kFrames * 2);
    long allocations = 0;
    for (auto _ : state) {
        mixer->SetListener({}, {0, 0, -1}, {0, 1, 0});
        for (int voice = 0; voice < 3; ++voice) mixer->SetVoice(voice, 0.5f, 0.6f, {0.1f, 0, -0.5f});
        mixer->Play(hit, audio::Bus::Effects, {0, 0, -0.5f});
        g_allocations = 0;
        g_counting = true;
        mixer->Render(out.data(), kFrames);
        g_counting = false;
        allocations += g_allocations;
    }
    state.counters["allocations_per_mix"] =
        static_cast<double>(allocations) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_AllocationsWhileMixing)->Unit(benchmark::kMicrosecond);

// The device mixer on OpenAL Soft's null back end: its worker drains the queue as on a sound card.
std::unique_ptr<audio::Mixer> DeviceMixer(benchmark::State& state) {
    auto mixer = audio::Mixer::Open({.loopback = false});
    if (mixer->Kind() != audio::Output::Device) state.SkipWithError("no device opens");
    return mixer;
}

// A frame's commands of a scratching performance: the listener, two hand textures, the room tone.
// The frame thread only pushes them; the loopback's render drains them between frames, untimed.
void BM_FrameThreadCommands(benchmark::State& state) {
    auto mixer = audio::Mixer::Open({.loopback = true});
    const auto sound = mixer->Load(Tone(440.0f, 1.0f));
    audio::VoiceId voices[3];
    for (auto& v : voices) v = mixer->StartLoop(sound, audio::Bus::Effects);
    std::vector<float> out(64 * 2);
    for (auto _ : state) {
        mixer->SetListener({0, 1, 0}, {0, 0, -1}, {0, 1, 0});
        for (auto v : voices) mixer->SetVoice(v, 0.4f, 0.5f, {0.1f, 0.9f, -0.4f});
        state.PauseTiming();
        mixer->Render(out.data(), 64);
        state.ResumeTiming();
    }
    state.counters["dropped"] = static_cast<double>(mixer->Dropped());
}
BENCHMARK(BM_FrameThreadCommands);

// From the push of a command until the device's worker has applied it to OpenAL.
void BM_QueueToDevice(benchmark::State& state) {
    auto mixer = DeviceMixer(state);
    if (mixer->Kind() != audio::Output::Device) return;
    const auto sound = mixer->Load(Tone(440.0f, 0.05f));
    for (auto _ : state) {
        const auto before = mixer->Applied();
        mixer->Play(sound, audio::Bus::Ui, {});
        const auto start = std::chrono::steady_clock::now();
        while (mixer->Applied() == before) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
                state.SkipWithError("the worker applied nothing within a second");
                return;
            }
            std::this_thread::yield();
        }
    }
}
BENCHMARK(BM_QueueToDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
