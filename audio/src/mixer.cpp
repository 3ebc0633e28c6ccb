/*
 * Plays, loops and pauses sounds through OpenAL by turning calls into commands that Drain applies
 * later. On a device a worker thread drains about once a millisecond, in loopback Render drains
 * before it mixes, and in the browser each push to the device drains at once. The voices, volumes
 * and pause state belong to the draining side, while the table of taken loops belongs to the
 * caller. Sounds must be loaded before the first command, since the draining side reads the buffer
 * list without a lock.
 */
#define AL_ALEXT_PROTOTYPES
#include "audio/mixer.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
#include "web_openal.hpp"
#else
#include <AL/alext.h>
#include <AL/efx.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace audio {

// Keeps the OpenAL handles out of the header. hrtf is atomic because the draining side writes it
// after a reset while the frame thread may be reading it through HrtfOn.
struct Mixer::Al {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    int refreshHz = 200;
    std::atomic<bool> hrtf{false};
    // Builds the zero-terminated list of key and value pairs. Both context creation and the HRTF
    // reset use it, so a reset keeps the same rate, limiter and output format.
    std::vector<ALCint> Attributes(bool hrtfOn) const {
#ifdef __EMSCRIPTEN__
        if (!loopback) return {0};  // WebAudio mixes at its own rate and has no head-related filters
#endif
        std::vector<ALCint> a{ALC_FREQUENCY,           kRate,   ALC_HRTF_SOFT, hrtfOn ? ALC_TRUE : ALC_FALSE,
                              ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE};
        if (loopback)
            a.insert(a.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
        else a.insert(a.end(), {ALC_REFRESH, refreshHz});
        a.push_back(0);
        return a;
    }
    void ReadHrtf() {
        ALCint on = 0;
        // Asks what the device really granted, which can differ from what was requested.
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &on);
        hrtf = on == ALC_TRUE;
    }
};

namespace {

// The sound libraries below OpenAL print their own complaints on stderr when no card answers; the
// game says it in one line of its own instead.
class QuietStderr {
public:
    QuietStderr() {
        // Flushed before the switch, so text already buffered still reaches the real stderr.
        // Descriptor 2 belongs to the whole process, so other threads are muted as well while this
        // object lives.
        std::fflush(stderr);
        _saved = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (_saved >= 0) {
            dup2(_saved, 2);
            close(_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved = -1;
};

// Pauses wait this many drains for the listener's fade before the sources stop: two frames of the
// loopback, about 20 ms of the device's worker.
constexpr int kFadeDrainsLoopback = 2;
constexpr int kFadeDrainsDevice = 20;

}  // namespace

Mixer::Mixer(Output kind) : _kind(kind), _al(std::make_unique<Al>()) {}

// When Create fails, the half-built mixer is destroyed and replaced by a new silent one, whose
// null device and context make the destructor skip its OpenAL calls.
std::unique_ptr<Mixer> Mixer::Open(const MixerOptions& options, std::string* why) {
    std::unique_ptr<Mixer> mixer(new Mixer(options.loopback ? Output::Loopback : Output::Device));
    if (!mixer->Create(options, why)) mixer.reset(new Mixer(Output::Silent));
    return mixer;
}

bool Mixer::Create(const MixerOptions& options, std::string* why) {
    // The last argument keeps a level the user has already set in the environment.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    _al->loopback = options.loopback;
    _al->refreshHz = options.refreshHz;
    _hrtfWanted = options.hrtf ? 1 : 0;
    // Destroys the context before its device and clears both handles, so the destructor does not
    // release them a second time.
    auto fail = [&](const char* text) {
        if (why) *why = text;
        if (_al->context) alcDestroyContext(_al->context);
        if (_al->device) alcCloseDevice(_al->device);
        _al->context = nullptr;
        _al->device = nullptr;
        return false;
    };
    {
        QuietStderr quiet;
        if (options.loopback) {
            _al->device = alcLoopbackOpenDeviceSOFT(nullptr);
            if (!_al->device) return fail("the loopback device does not open");
            if (!alcIsRenderFormatSupportedSOFT(_al->device, kRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
                return fail("the loopback device cannot render 48 kHz stereo float");
        } else {
            _al->device = alcOpenDevice(nullptr);
            if (!_al->device) return fail("no device opens");
        }
        const auto attributes = _al->Attributes(options.hrtf);
        _al->context = alcCreateContext(_al->device, attributes.data());
        if (!_al->context) return fail("no context on the device");
    }
    // The context is set per thread, so this covers only the calling thread; Worker sets it again
    // for its own.
    if (!alcSetThreadContext(_al->context)) return fail("the context cannot be made current");
    _al->ReadHrtf();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (int i = 0; i < kLoopVoices + kShotVoices; ++i) {
        auto& v = _voices[i];
        alGenSources(1, &v.source);
        // Full gain up to 0.6 units, then falling with distance: at 1.2 units it is 0.6 / 1.2 =
        // 0.5.
        alSourcef(v.source, AL_REFERENCE_DISTANCE, 0.6f);
        alSourcef(v.source, AL_ROLLOFF_FACTOR, 1.0f);
        // The first 16 voices are the loops, each with its own filter; the 32 after them are
        // one-shots without one.
        if (i < kLoopVoices) {
            alGenFilters(1, &v.filter);
            alFilteri(v.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            v.looping = true;
        }
    }
    // OpenAL holds on to the first error until it is read, so one check covers the whole loop
    // above.
    if (alGetError() != AL_NO_ERROR) return fail("the sources cannot be made");
    // Room for every voice at once, so the push_back calls in Drain never allocate.
    _pausedSources.reserve(kLoopVoices + kShotVoices);
#ifndef __EMSCRIPTEN__  // the browser's page has one thread: commands are applied as they are pushed
    // Started last, when the voices are complete, because from here on the worker uses them
    // without a lock.
    if (!options.loopback) _worker = std::thread([this] { Worker(); });
#endif
    return true;
}

Mixer::~Mixer() {
    // The worker must have ended before the sources it uses are deleted, and destroying a thread
    // that is still joinable would end the program.
    _stop = true;
    if (_worker.joinable()) _worker.join();
    if (_al->context) {
        alcSetThreadContext(_al->context);
        // Sources go before buffers, because OpenAL refuses to delete a buffer that is still
        // attached to a source.
        for (auto& v : _voices) {
            if (v.source) alDeleteSources(1, &v.source);
            if (v.filter) alDeleteFilters(1, &v.filter);
        }
        if (!_buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(_buffers.size()), _buffers.data());
        alcSetThreadContext(nullptr);
        alcDestroyContext(_al->context);
    }
    if (_al->device) alcCloseDevice(_al->device);
}

bool Mixer::HrtfOn() const { return _al->hrtf; }

SoundId Mixer::Load(const Samples& mono, int rate) {
    // A silent mixer still hands out rising ids, so callers need no special case; buffer 0 stands
    // for no sound.
    if (_kind == Output::Silent) {
        _buffers.push_back(0);
        return static_cast<SoundId>(_buffers.size() - 1);
    }
    alcSetThreadContext(_al->context);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, mono.data(), static_cast<ALsizei>(mono.size() * sizeof(float)), rate);
    _buffers.push_back(buffer);
    return static_cast<SoundId>(_buffers.size() - 1);
}

void Mixer::Push(const Command& command) {
    // Nothing drains a silent mixer's queue, so its commands are discarded here and do not count
    // as dropped.
    if (_kind == Output::Silent) return;
    if (!_queue.Push(command)) _dropped.fetch_add(1, std::memory_order_relaxed);
#ifdef __EMSCRIPTEN__
    if (_kind == Output::Device) Drain();
#endif
}

void Mixer::Play(SoundId sound, Bus bus, Point at, float gain, float pitch) {
    Command c;
    c.kind = Command::Play;
    // Ids travel as 16 bits. A missing sound's -1 stays -1 and is ignored in Apply.
    c.sound = static_cast<std::int16_t>(sound);
    c.bus = bus;
    c.at = at;
    c.gain = gain;
    c.pitch = pitch;
    Push(c);
}

// The slot is chosen from the caller's own table, so the id is known at once, without waiting for
// the audio side.
VoiceId Mixer::StartLoop(SoundId sound, Bus bus) {
    for (int i = 0; i < kLoopVoices; ++i) {
        if (_loopTaken[i]) continue;
        _loopTaken[i] = true;
        Command c;
        c.kind = Command::Start;
        c.sound = static_cast<std::int16_t>(sound);
        c.voice = static_cast<std::int16_t>(i);
        c.bus = bus;
        Push(c);
        return i;
    }
    return -1;
}

void Mixer::SetVoice(VoiceId voice, float gain, float brightness, Point at) {
    // Accepts the -1 of a failed StartLoop and does nothing with it.
    if (voice < 0 || voice >= kLoopVoices) return;
    Command c;
    c.kind = Command::Voice;
    c.voice = static_cast<std::int16_t>(voice);
    c.gain = gain;
    c.brightness = brightness;
    c.at = at;
    Push(c);
}

void Mixer::StopLoop(VoiceId voice) {
    if (voice < 0 || voice >= kLoopVoices || !_loopTaken[voice]) return;
    // The slot may be reused at once: the queue keeps its order, so this Stop is applied before a
    // later Start of the same voice.
    _loopTaken[voice] = false;
    Command c;
    c.kind = Command::Stop;
    c.voice = static_cast<std::int16_t>(voice);
    Push(c);
}

void Mixer::SetListener(Point at, Point forward, Point up) {
    Command c;
    c.kind = Command::Listener;
    c.at = at;
    c.forward = forward;
    c.up = up;
    Push(c);
}

void Mixer::SetVolumes(const Volumes& volumes) {
    Command c;
    c.kind = Command::Volumes;
    c.volumes = volumes;
    Push(c);
}

void Mixer::SetPaused(bool paused) {
    Command c;
    c.kind = Command::Pause;
    c.flag = paused;
    Push(c);
}

void Mixer::SetHrtf(bool on) {
    Command c;
    c.kind = Command::Hrtf;
    c.flag = on;
    Push(c);
}

// Ui shares the effects volume. Master and mute are left out, because they act on the listener's
// gain.
float Mixer::BusGain(Bus bus) const {
    switch (bus) {
        case Bus::Voice: return _volumes.voice;
        case Bus::Ambience: return _volumes.ambience;
        case Bus::Effects:
        case Bus::Ui: break;
    }
    return _volumes.effects;
}

// voice.gain keeps the requested value without the bus share, so a volume change can be recomputed
// from it: 0.5 on a bus at 0.4 plays at 0.2.
void Mixer::ApplyGain(Voice& voice) { alSourcef(voice.source, AL_GAIN, voice.gain * BusGain(voice.bus)); }

void Mixer::Apply(const Command& c) {
    switch (c.kind) {
        case Command::Play: {
            if (c.sound < 0 || static_cast<std::size_t>(c.sound) >= _buffers.size()) return;
            // A free one-shot voice that holds this sound already (setting a source's buffer makes
            // OpenAL Soft allocate), else any free one, else the one used longest ago.
            const auto buffer = _buffers[static_cast<std::size_t>(c.sound)];
            int pick = -1, free = -1;
            // The search starts at _nextShot and wraps: from 30 it tries 30, 31, 0 and so on.
            // Paused voices count as busy, so a sound played during a pause does not take their
            // place while another voice is free.
            for (int k = 0; k < kShotVoices && pick < 0; ++k) {
                const int i = (_nextShot + k) % kShotVoices;
                ALint state = 0;
                alGetSourcei(_voices[kLoopVoices + i].source, AL_SOURCE_STATE, &state);
                if (state == AL_PLAYING || state == AL_PAUSED) continue;
                if (_voices[kLoopVoices + i].buffer == buffer) pick = i;
                else if (free < 0) free = i;
            }
            if (pick < 0) pick = free >= 0 ? free : _nextShot;
            _nextShot = (pick + 1) % kShotVoices;
            auto& v = _voices[kLoopVoices + pick];
            // OpenAL only lets a source change its buffer while it is stopped or has not yet
            // played.
            alSourceStop(v.source);
            if (v.buffer != buffer) alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
            else alSourceRewind(v.source);
            v.buffer = buffer;
            v.bus = c.bus;
            v.gain = c.gain;
            ApplyGain(v);
            alSourcef(v.source, AL_PITCH, c.pitch);
            const bool atListener = c.bus == Bus::Ui;
            // A position of zero relative to the listener makes UI sounds the same wherever the
            // listener stands or looks.
            alSourcei(v.source, AL_SOURCE_RELATIVE, atListener ? AL_TRUE : AL_FALSE);
            if (atListener) alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            else alSource3f(v.source, AL_POSITION, c.at.x, c.at.y, c.at.z);
            alSourcePlay(v.source);
            break;
        }
        case Command::Start: {
            if (c.sound < 0 || static_cast<std::size_t>(c.sound) >= _buffers.size()) return;
            auto& v = _voices[c.voice];
            alSourceStop(v.source);
            v.buffer = _buffers[static_cast<std::size_t>(c.sound)];
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(v.buffer));
            alSourcei(v.source, AL_LOOPING, AL_TRUE);
            v.bus = c.bus;
            // The loop runs from now on but stays unheard until a Voice command raises its gain.
            v.gain = 0.0f;
            ApplyGain(v);
            alSourcePlay(v.source);
            break;
        }
        case Command::Voice: {
            auto& v = _voices[c.voice];
            v.gain = c.gain;
            ApplyGain(v);
            if (v.filter != 0) {  // none where OpenAL has no effects extension (the browser)
                alFilterf(v.filter, AL_LOWPASS_GAIN, 1.0f);
                // Brightness 0 still lets 0.02 of the high frequencies through, and values above 1
                // count as 1.
                alFilterf(v.filter, AL_LOWPASS_GAINHF, std::fmax(0.02f, std::fmin(1.0f, c.brightness)));
                // A source takes a copy of the filter's settings when it is attached, so it must
                // be attached again after each change.
                alSourcei(v.source, AL_DIRECT_FILTER, static_cast<ALint>(v.filter));
            }
            alSource3f(v.source, AL_POSITION, c.at.x, c.at.y, c.at.z);
            break;
        }
        case Command::Stop: {
            // Faded by the gain ramp; the source keeps looping silently until it is started again.
            auto& v = _voices[c.voice];
            v.gain = 0.0f;
            ApplyGain(v);
            break;
        }
        case Command::Listener: {
            const ALfloat orientation[6] = {c.forward.x, c.forward.y, c.forward.z, c.up.x, c.up.y, c.up.z};
            alListener3f(AL_POSITION, c.at.x, c.at.y, c.at.z);
            alListenerfv(AL_ORIENTATION, orientation);
            break;
        }
        case Command::Volumes: {
            _volumes = c.volumes;
            for (auto& v : _voices) ApplyGain(v);
            // While paused the listener stays at zero; resuming applies the volumes stored here.
            if (!_paused) alListenerf(AL_GAIN, _volumes.muted ? 0.0f : _volumes.master);
            break;
        }
        case Command::Pause: {
            // A repeated pause would otherwise restart the countdown.
            if (c.flag == _paused) return;
            _paused = c.flag;
            if (_paused) {
                alListenerf(AL_GAIN, 0.0f);
                _pauseCountdown = _kind == Output::Loopback ? kFadeDrainsLoopback : kFadeDrainsDevice;
            } else {
                _pauseCountdown = 0;
                // Restarts only what the pause itself stopped. If the resume comes before the
                // countdown has ended, the list is empty and raising the gain is enough.
                if (!_pausedSources.empty())
                    alSourcePlayv(static_cast<ALsizei>(_pausedSources.size()), _pausedSources.data());
                _pausedSources.clear();
                alListenerf(AL_GAIN, _volumes.muted ? 0.0f : _volumes.master);
            }
            break;
        }
        case Command::Hrtf: {
            _hrtfWanted = c.flag ? 1 : 0;
            const auto attributes = _al->Attributes(c.flag);
            // Resets the open device in place, so the context, its sources and their buffers stay
            // valid.
            alcResetDeviceSOFT(_al->device, attributes.data());
            _al->ReadHrtf();
            break;
        }
    }
}

void Mixer::Drain() {
    // Counted before the commands are applied, so a pause taken in this drain is first counted in
    // the next. In loopback, with a count of 2, two blocks are rendered before the sources stop.
    if (_pauseCountdown > 0 && --_pauseCountdown == 0 && _paused) {
        // The listener has faded out: stop every playing source where it is.
        for (auto& v : _voices) {
            ALint state = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) _pausedSources.push_back(v.source);
        }
        if (!_pausedSources.empty()) alSourcePausev(static_cast<ALsizei>(_pausedSources.size()), _pausedSources.data());
    }
    std::uint64_t n = 0;
    while (auto command = _queue.Pop()) {
        // After a loss the commands are still popped, so the queue does not fill up, and Applied()
        // counts them as well.
        if (!_lost.load(std::memory_order_relaxed)) Apply(*command);
        ++n;
    }
    if (n) _applied.fetch_add(n, std::memory_order_release);
}

void Mixer::Render(float* interleaved, int frames) {
    if (_kind != Output::Loopback) {
        // Only a loopback mixer may drain here, because on a device the worker is the queue's
        // single consumer; the caller gets silence instead.
        for (int i = 0; i < frames * kChannels; ++i) interleaved[i] = 0.0f;
        return;
    }
    alcSetThreadContext(_al->context);
    // Drained first, so commands pushed during this frame are heard in this block.
    Drain();
    alcRenderSamplesSOFT(_al->device, interleaved, frames);
}

void Mixer::RenderFor(double seconds, std::vector<float>& out) {
    _timeAsked += seconds;
    // Rounds the running total instead of each piece, so errors do not add up: two calls of
    // 0.01001 s give 480 frames and then 481, as the total reaches 960.96. A step back in time
    // gives no frames.
    const auto target = static_cast<std::int64_t>(std::llround(_timeAsked * kRate));
    const auto frames = static_cast<int>(std::max<std::int64_t>(0, target - _framesRendered));
    _framesRendered += frames;
    out.resize(static_cast<std::size_t>(frames) * kChannels);
    if (frames > 0) Render(out.data(), frames);
}

void Mixer::Worker() {
    alcSetThreadContext(_al->context);
    int sinceCheck = 0;
    while (!_stop.load(std::memory_order_relaxed)) {
        Drain();
        // Asks about the connection only once in 100 rounds, roughly ten times a second at most.
        // _lost is never cleared again.
        if (++sinceCheck >= 100) {
            sinceCheck = 0;
            ALCint connected = ALC_TRUE;
            alcGetIntegerv(_al->device, ALC_CONNECTED, 1, &connected);
            if (connected == ALC_FALSE) _lost = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    alcSetThreadContext(nullptr);
}

}  // namespace audio
