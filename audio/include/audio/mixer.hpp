#pragma once
// The sound output: OpenAL Soft on the default device (mixed by its own thread), on its loopback device
// (rendered on the caller's thread, for files and tests), or silent when no device opens. The frame
// thread only pushes commands into a lock-free queue; whoever drives OpenAL drains it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/spsc_queue.hpp"
#include "audio/synth.hpp"

namespace audio {

enum class Bus : std::uint8_t { Effects, Voice, Ambience, Ui };
enum class Output { Device, Loopback, Silent };

// A point in OpenAL's space: x right, y up, z towards the viewer (the engine's z negated).
struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Volumes {
    float master = 1.0f;
    float effects = 1.0f;
    float voice = 1.0f;
    float ambience = 1.0f;
    bool muted = false;
};

struct MixerOptions {
    bool loopback = false;  // render through the loopback device instead of playing
    bool hrtf = true;
    int refreshHz = 200;  // device updates a second: 5 ms of mixing at a time
};

using SoundId = int;
using VoiceId = int;

class Mixer {
public:
    static constexpr int kLoopVoices = 16;
    static constexpr int kShotVoices = 32;
    static constexpr int kChannels = 2;

    // Never null: without a device the mixer is silent and *why says what failed.
    static std::unique_ptr<Mixer> Open(const MixerOptions& options, std::string* why = nullptr);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    Output Kind() const { return _kind; }
    bool HrtfOn() const;
    // Loads samples (mono, any rate) as a sound; called on the frame thread before the first command.
    SoundId Load(const Samples& mono, int rate = kRate);

    // Commands; each returns at once. A full queue drops the command (counted in Dropped()).
    void Play(SoundId sound, Bus bus, Point at, float gain = 1.0f, float pitch = 1.0f);
    // A looping voice, silent until SetVoice; -1 when all are taken.
    VoiceId StartLoop(SoundId sound, Bus bus);
    // Gain follows ramps inside OpenAL; brightness 0..1 opens a low-pass filter.
    void SetVoice(VoiceId voice, float gain, float brightness, Point at);
    void StopLoop(VoiceId voice);
    void SetListener(Point at, Point forward, Point up);
    void SetVolumes(const Volumes& volumes);
    void SetPaused(bool paused);
    void SetHrtf(bool on);

    // Loopback: applies the commands pushed so far and renders `frames` stereo float frames.
    void Render(float* interleaved, int frames);
    // Loopback: renders `seconds` more of time, in step with the sum asked so far, into `out`.
    void RenderFor(double seconds, std::vector<float>& out);

    std::size_t Dropped() const { return _dropped.load(std::memory_order_relaxed); }
    // Device: true once the device went away mid-run (the mixer then stays silent).
    bool Lost() const { return _lost.load(std::memory_order_relaxed); }
    // Commands the audio side has applied (for measuring the queue's delay).
    std::uint64_t Applied() const { return _applied.load(std::memory_order_acquire); }

private:
    struct Command {
        enum Kind : std::uint8_t { Play, Voice, Start, Stop, Listener, Volumes, Pause, Hrtf } kind = Play;
        Bus bus = Bus::Effects;
        std::int16_t sound = 0;
        std::int16_t voice = 0;
        float gain = 0.0f, pitch = 1.0f, brightness = 1.0f;
        Point at, forward, up;
        audio::Volumes volumes;
        bool flag = false;
    };
    struct Voice {
        unsigned source = 0;
        unsigned filter = 0;
        unsigned buffer = 0;  // the sound it holds
        Bus bus = Bus::Effects;
        float gain = 0.0f;
        bool looping = false;
    };

    explicit Mixer(Output kind);
    bool Create(const MixerOptions& options, std::string* why);
    void Push(const Command& command);
    void Drain();  // the audio side: never allocates, never locks, never logs
    void Apply(const Command& command);
    void ApplyGain(Voice& voice);
    float BusGain(Bus bus) const;
    void Worker();

    Output _kind;
    struct Al;
    std::unique_ptr<Al> _al;
    SpscQueue<Command, 1024> _queue;
    std::vector<unsigned> _buffers;
    Voice _voices[kLoopVoices + kShotVoices];
    bool _loopTaken[kLoopVoices] = {};
    int _nextShot = 0;
    audio::Volumes _volumes;
    bool _paused = false;
    int _pauseCountdown = 0;
    std::vector<unsigned> _pausedSources;  // sized once at open
    int _hrtfWanted = 1;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _lost{false};
    std::atomic<std::size_t> _dropped{0};
    std::atomic<std::uint64_t> _applied{0};
    double _timeAsked = 0.0;
    std::int64_t _framesRendered = 0;
    std::thread _worker;
};

}  // namespace audio
