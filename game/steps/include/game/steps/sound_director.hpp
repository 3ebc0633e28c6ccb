#pragma once
// What the game sounds like: listens to the scene and the game's events and tells the audio service
// what to play. The listener sits on the main camera; a tap lands an impact of the item's material on
// each fingertip key frame, a scratch or a lick runs a texture at the hand or the tongue whose loudness
// and brightness follow the drag speed, the streamer whispers each success word from the mouth, each
// level has its room tone and the screens their cues. Everything pauses with the application. With the
// player's vibration flag on, a tap's strikes, a purchase and a level won also pulse the device's motor.
#include <cstdint>

#include "audio/audio_system.hpp"
#include "engine/haptics.hpp"
#include "engine/object.hpp"
#include "engine/random.hpp"
#include "engine/subscription.hpp"

namespace Hushvale {

class HandBehaviour;
class StreamerBehaviour;

class SoundDirector : public engine::Component {
public:
    // Drag speed, in screen heights a second, at which a texture is at its loudest and brightest.
    static constexpr float kFullSpeed = 1.5f;
    static constexpr float kImpactGain = 0.6f;
    // The shortest gaps between two of a quick run of the same sound (or pulse), in seconds: the counters
    // move every frame and the coins set off 50 ms apart, which at full rate is a rattle.
    static constexpr double kCounterTickGap = 0.07;
    static constexpr double kCoinGap = 0.08;
    static constexpr double kTapPulseGap = 0.1;
    // The counters' tick climbs this many semitones from zero to the full count, in whole steps.
    static constexpr int kCounterSteps = 7;

    // Loudness and brightness of a texture at a drag speed (screen heights a second).
    static float TextureGain(float speed);
    static float TextureBrightness(float speed);
    // The pitch of the social card's counter tick at a count on the way to its target.
    static float CounterTickPitch(int value, int target);

protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    enum Texture { LeftHand, RightHand, Tongue, kTextures };
    // The levels, HRTF, mute and the player's vibration flag in the debug console.
    void AddConsoleOptions();
    void OnFinger(HandBehaviour* hand);
    void UpdateListener();
    void UpdateTextures(float dt);
    void UpdateAmbience();
    void PollCues();
    void Cue(audio::Cue cue, float gain = 1.0f, float pitch = 1.0f);
    // A cue no sooner than `gap` seconds after the last one from the same `last`; false when too soon.
    bool Spaced(double& last, double gap);
    void OnCounterTicked(int value, int target);
    void OnCoinArrived();
    void Pulse(engine::HapticPulse pulse);
    void StopTextures();
    audio::Point At(const engine::SceneObject* object) const;
    StreamerBehaviour* Streamer();

    audio::AudioSystem* _audio = nullptr;
    engine::RandomSource _rng;
    engine::Ref<StreamerBehaviour> _streamer;
    audio::VoiceId _voices[kTextures] = {-1, -1, -1};
    audio::SoundId _voiceSound[kTextures] = {-1, -1, -1};
    audio::VoiceId _ambience = -1;
    audio::SoundId _ambienceSound = -1;
    bool _ambienceDue = false;
    float _dragPixels = 0.0f;
    bool _paused = false;
    bool _unfocused = false;
    int _coins = -1;
    int _league = -2;
    int _rank = -1;
    std::int64_t _inventory = -1;
    double _lastCounterTick = -1.0, _lastCoinLaunch = -1.0, _lastCoinLanding = -1.0, _lastTapPulse = -1.0;
    int _coinsLanded = 0;  // in the current run of landings: each lands a step higher
    engine::Subscription _finger, _drag, _word, _press, _levelStarted, _levelCompleted;
    engine::Subscription _turned, _commentPopped, _counterTicked, _coinLaunched, _coinArrived;
};

}  // namespace Hushvale
