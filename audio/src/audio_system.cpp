/*
 * Reads the stored volumes and HRTF choice, opens a mixer, fills the sound bank, and then does its
 * recurring work from an end-of-frame hook. Before Start the setters only change the fields and
 * the preference store; afterwards they also pass the change on to the mixer. In a loopback run
 * the hook renders as much sound as the clock has advanced and appends it to the WAV. Otherwise it
 * only watches for a lost device.
 */
#include "audio/audio_system.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/application.hpp"
#include "engine/log.hpp"

namespace audio {

AudioSystem::AudioSystem(engine::Application& application) : _application(application) {}

AudioSystem::~AudioSystem() { _wav.Close(); }

bool AudioSystem::Start(const AudioStart& start, std::string* why) {
    auto& prefs = _application.Prefs();
    // A missing key counts as full volume, and a stored value outside the range is pulled in: 1.7
    // becomes 1.0.
    auto level = [&prefs](const char* key) { return std::clamp(prefs.GetFloat(key, 1.0f), 0.0f, 1.0f); };
    _volumes.master = level(kMasterVolumeKey);
    _volumes.effects = level(kEffectsVolumeKey);
    _volumes.voice = level(kVoiceVolumeKey);
    _volumes.ambience = level(kAmbienceVolumeKey);
    _volumes.muted = prefs.GetBool(kMutedKey, false);
    _hrtf = prefs.GetBool(kHrtfKey, true);
    // The file is opened before the mixer, so a failure here leaves _mixer null and Started()
    // false.
    if (!start.outFile.empty() && !_wav.Open(start.outFile)) {
        if (why) *why = "cannot write " + start.outFile;
        return false;
    }
    MixerOptions options;
    options.loopback = !start.outFile.empty();
    options.hrtf = _hrtf;
    _mixer = Mixer::Open(options);
    if (_mixer->Kind() == Output::Silent) {
        // One line of our own, on stderr only: the log's sinks would print it a second time.
        std::fprintf(stderr, "%s\n", kNoDeviceLine);
    }
    std::string error;
    if (!_bank.Load(*_mixer, start.contentDir, &error)) engine::Log::Warning("Sound: " + error);
    // Sent only after the bank has loaded, because the mixer wants every Load done before its
    // first command.
    _mixer->SetVolumes(_volumes);
    _hook = _application.AddFrameHook(engine::FrameSlot::EndOfFrame, [this] { EndOfFrame(); });
    return true;
}

void AudioSystem::SetVolumes(const Volumes& volumes) {
    _volumes = volumes;
    auto& prefs = _application.Prefs();
    prefs.SetFloat(kMasterVolumeKey, volumes.master);
    prefs.SetFloat(kEffectsVolumeKey, volumes.effects);
    prefs.SetFloat(kVoiceVolumeKey, volumes.voice);
    prefs.SetFloat(kAmbienceVolumeKey, volumes.ambience);
    prefs.SetBool(kMutedKey, volumes.muted);
    if (_mixer) _mixer->SetVolumes(volumes);
}

void AudioSystem::SetHrtf(bool on) {
    _hrtf = on;
    _application.Prefs().SetBool(kHrtfKey, on);
    if (_mixer) _mixer->SetHrtf(on);
}

void AudioSystem::ToggleMute() {
    // Only the flag flips in the copy, so the separate levels survive a mute and come back with
    // the next toggle.
    auto volumes = _volumes;
    volumes.muted = !volumes.muted;
    SetVolumes(volumes);
}

void AudioSystem::SetPaused(bool paused) {
    if (_mixer) _mixer->SetPaused(paused);
}

void AudioSystem::EndOfFrame() {
    if (!_mixer) return;
    if (_mixer->Lost() && !_lostReported) {
        _lostReported = true;
        engine::Log::Warning("The audio device went away; playing silent.");
    }
    if (_mixer->Kind() != Output::Loopback) return;
    const double now = _application.Clock().realtimeSinceStartup;
    // _rendered starts at 0, so the first block also covers the time before the first frame: a
    // clock at 0.5 s gives 24000 frames.
    _mixer->RenderFor(now - _rendered, _block);
    _rendered = now;
    _wav.Write(_block);
}

}  // namespace audio
