#pragma once
// The game's sound as an application service: the mixer (device, loopback or silent), the sound bank,
// the volumes and HRTF kept in the preference store, and --audio-out's file rendered in step with the
// engine's real time at the end of every frame.
#include <memory>
#include <string>
#include <vector>

#include "audio/files.hpp"
#include "audio/mixer.hpp"
#include "audio/sound_bank.hpp"
#include "engine/math.hpp"
#include "engine/subscription.hpp"

namespace engine {
class Application;
}

namespace audio {

// Preference keys.
inline constexpr const char* kMasterVolumeKey = "audioMasterVolume";
inline constexpr const char* kEffectsVolumeKey = "audioEffectsVolume";
inline constexpr const char* kVoiceVolumeKey = "audioVoiceVolume";
inline constexpr const char* kAmbienceVolumeKey = "audioAmbienceVolume";
inline constexpr const char* kHrtfKey = "audioHrtf";
inline constexpr const char* kMutedKey = "audioMuted";

// What a run without a device prints, once.
inline constexpr const char* kNoDeviceLine = "no audio device: playing silent";

struct AudioStart {
    std::string contentDir;
    std::string outFile;  // non-empty: render through the loopback device into this WAV
};

class AudioSystem {
public:
    explicit AudioSystem(engine::Application& application);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the output and loads the sounds; false only when the out file cannot be written.
    bool Start(const AudioStart& start, std::string* why = nullptr);
    bool Started() const { return _mixer != nullptr; }

    Mixer* GetMixer() const { return _mixer.get(); }
    const SoundBank& Bank() const { return _bank; }

    const Volumes& GetVolumes() const { return _volumes; }
    void SetVolumes(const Volumes& volumes);  // stores them
    bool Hrtf() const { return _hrtf; }
    void SetHrtf(bool on);  // stores it
    void ToggleMute();
    void SetPaused(bool paused);

    // The engine's left-handed world (z forward) in OpenAL's right-handed one.
    static Point ToAl(engine::Vector3 v) { return {v.x, v.y, -v.z}; }

private:
    void EndOfFrame();

    engine::Application& _application;
    std::unique_ptr<Mixer> _mixer;
    SoundBank _bank;
    Volumes _volumes;
    bool _hrtf = true;
    bool _lostReported = false;
    WavWriter _wav;
    std::vector<float> _block;
    double _rendered = 0.0;
    engine::Subscription _hook;
};

}  // namespace audio
