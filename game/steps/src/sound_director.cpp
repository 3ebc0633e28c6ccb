/*
 * Turns game events and per-frame state into sound and vibration. Start subscribes to the events
 * whose handlers play cues, spoken words and finger impacts, while LateUpdate polls the player
 * data, moves the listener and steers the looping textures and the ambience. Drag events add to
 * _dragPixels, which UpdateTextures spends once a frame as finger speed. The audio system or its
 * mixer may be absent, so the event handlers check before playing, and vibration works without
 * them.
 */
#include "game/steps/sound_director.hpp"

#include <algorithm>
#include <cmath>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/debug_option_registry.hpp"
#include "engine/keyboard.hpp"
#include "engine/ui.hpp"
#include "game/actions/hand_behaviour.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/tongue_controller.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/moving_coin_animator.hpp"
#include "game/screens/success_words_element.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"

namespace Hushvale {

// The exponent below 1 lifts slow movement: a tenth of kFullSpeed already gives a gain of about
// 0.45. A still finger gives 0, and speeds above kFullSpeed stay at 1.
float SoundDirector::TextureGain(float speed) { return std::pow(std::clamp(speed / kFullSpeed, 0.0f, 1.0f), 0.35f); }

// Linear, unlike the gain, and with a floor: 0.1 at rest, 0.55 at half of kFullSpeed, 1 from
// kFullSpeed up.
float SoundDirector::TextureBrightness(float speed) { return 0.1f + 0.9f * std::clamp(speed / kFullSpeed, 0.0f, 1.0f); }

// The option callbacks use _audio without a check, so this must run only once _audio is set, as
// Start ensures.
void SoundDirector::AddConsoleOptions() {
    engine::OptionContainer options;
    auto level = [this](const char* label, float audio::Volumes::*member) {
        engine::OptionEntry e;
        e.category = "Sound";
        e.name = label;
        e.kind = engine::OptionKind::Integer;
        e.readInt = [this, member] { return static_cast<int>(std::lround(_audio->GetVolumes().*member * 100.0f)); };
        e.writeInt = [this, member](int value) {
            // GetVolumes is edited as a local set and handed back whole, so the other levels and
            // the mute flag keep their values.
            auto volumes = _audio->GetVolumes();
            volumes.*member = static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
            _audio->SetVolumes(volumes);
        };
        return e;
    };
    // Switches are shown as integers: they read as 1 or 0, and writing a value other than 0 turns
    // them on.
    auto flag = [](const char* label, std::function<bool()> read, std::function<void(bool)> write) {
        engine::OptionEntry e;
        e.category = "Sound";
        e.name = label;
        e.kind = engine::OptionKind::Integer;
        e.readInt = [read] { return read() ? 1 : 0; };
        e.writeInt = [write](int value) { write(value != 0); };
        return e;
    };
    options.entries = {
        level("Master volume", &audio::Volumes::master),
        level("Effects volume", &audio::Volumes::effects),
        level("Voice volume", &audio::Volumes::voice),
        level("Ambience volume", &audio::Volumes::ambience),
        flag(
            "HRTF", [this] { return _audio->Hrtf(); }, [this](bool on) { _audio->SetHrtf(on); }),
        flag(
            "Muted (F8)", [this] { return _audio->GetVolumes().muted; },
            [this](bool on) {
                // Muting is done by a toggle, so the wanted state is compared first; without that,
                // writing 1 twice would unmute.
                if (on != _audio->GetVolumes().muted) _audio->ToggleMute();
            }),
        flag(
            "Vibration", [] { return PlayerData::Instance().Vibration(); },
            [](bool on) { PlayerData::Instance().SetVibration(on); }),
    };
    engine::OptionEntry output;
    output.category = "Sound";
    output.name = "Output";
    output.readText = [this] {
        // The mixer is asked at every read, so the text follows a change of output or HRTF.
        auto* mixer = _audio->GetMixer();
        if (mixer == nullptr || mixer->Kind() == audio::Output::Silent) return std::string("silent");
        const std::string kind = mixer->Kind() == audio::Output::Device ? "device" : "loopback";
        return kind + (mixer->HrtfOn() ? ", HRTF" : "");
    };
    options.entries.push_back(std::move(output));
    engine::DebugOptionRegistry::AddOptions(std::move(options));
}

void SoundDirector::Start() {
    auto& application = engine::Application::Current();
    _audio = application.FindService<audio::AudioSystem>();
    if (_audio != nullptr && _audio->Started()) AddConsoleOptions();
    // Its own stream: the sounds' variety never takes numbers from the game's random source.
    _rng.Seed(application.Seed() ^ 0x50554E44ULL);
    _finger = HandBehaviour::FingerLanded.Subscribe([this](HandBehaviour* hand, int) { OnFinger(hand); });
    // Several drag events can arrive within one frame, so their path lengths are summed until
    // UpdateTextures takes the total.
    _drag = InputController::Dragging.Subscribe([this](engine::Vector2, engine::Vector2 delta) {
        _dragPixels += std::sqrt(delta.x * delta.x + delta.y * delta.y);
    });
    _word = SuccessWordsElement::WordShown.Subscribe([this](const std::string& word) {
        auto* mixer = _audio ? _audio->GetMixer() : nullptr;
        const auto sound = _audio ? _audio->Bank().Word(word) : -1;
        // A negative id stands for a word the bank cannot supply, which then passes in silence.
        if (mixer == nullptr || sound < 0) return;
        auto* streamer = Streamer();
        const auto* mouth = streamer ? streamer->Owner().Find("Hips/Spine/Chest/Neck/Head/Mouth") : nullptr;
        mixer->Play(sound, audio::Bus::Voice, mouth ? At(mouth) : audio::Point{}, 1.0f);
    });
    _press = engine::Button::AnyPressChanged.Subscribe(
        [this](bool down) { Cue(down ? audio::Cue::Press : audio::Cue::Release, 0.8f); });
    _levelStarted = LevelBehaviour::Started.Subscribe([this] {
        // The ambience is chosen later, in UpdateAmbience, and dropping the cached streamer makes
        // the next Streamer call search the scene again.
        _ambienceDue = true;
        _streamer = nullptr;
    });
    _levelCompleted = LevelBehaviour::Completed.Subscribe([this](bool success) {
        if (!success) return;
        Cue(audio::Cue::LevelComplete);
        Cue(audio::Cue::Confetti, 0.7f);
        Pulse(engine::HapticPulse::LevelWin);
    });
    _turned = SelectBaseBehaviour::Turned.Subscribe([this](BaseItemBehaviour*) { Cue(audio::Cue::Tick, 0.7f); });
    _commentPopped = SocialMediaComment::Popped.Subscribe([this] { Cue(audio::Cue::CommentPop, 0.6f); });
    _counterTicked = SocialMediaReactionBehaviour::CounterTicked.Subscribe(this, &SoundDirector::OnCounterTicked);
    _coinLaunched = MovingCoinAnimator::CoinLaunched.Subscribe([this] {
        if (Spaced(_lastCoinLaunch, kCoinGap)) Cue(audio::Cue::CoinFly, 0.4f);
    });
    _coinArrived = MovingCoinAnimator::CoinArrived.Subscribe(this, &SoundDirector::OnCoinArrived);
}

// Limits how often a sound or pulse may repeat; a negative last means it has not happened yet. The
// time is stored only when the call is let through, so refused calls do not lengthen the wait:
// with a gap of 0.1, calls at 0, 0.06 and 0.12 seconds give yes, no, yes. Unscaled time keeps the
// spacing independent of the game's time scale.
bool SoundDirector::Spaced(double& last, double gap) {
    const double now = engine::Application::Current().Clock().unscaledTime;
    if (last >= 0.0 && now - last < gap) return false;
    last = now;
    return true;
}

float SoundDirector::CounterTickPitch(int value, int target) {
    if (target <= 0) return 1.0f;
    // Whole steps, so the rise is heard as a climb rather than a slide.
    const int step = kCounterSteps * std::clamp(value, 0, target) / target;
    return std::exp2(static_cast<float>(step) / 12.0f);
}

void SoundDirector::OnCounterTicked(int value, int target) {
    if (Spaced(_lastCounterTick, kCounterTickGap)) Cue(audio::Cue::CounterTick, 0.5f, CounterTickPitch(value, target));
}

void SoundDirector::OnCoinArrived() {
    // Spaced overwrites _lastCoinLanding, so the earlier time is kept here to measure the pause
    // between two heard coins. Coins refused by Spaced do not raise the pitch. Three heard
    // landings 0.2 seconds apart count 0, 1, 2 and play at pitches of about 1.0, 1.06 and 1.12.
    const double before = _lastCoinLanding;
    if (!Spaced(_lastCoinLanding, kCoinGap)) return;
    // Coins landing close after one another climb a semitone each, up to an octave; a pause starts over.
    _coinsLanded = before >= 0.0 && _lastCoinLanding - before < 0.5 ? std::min(_coinsLanded + 1, 12) : 0;
    Cue(audio::Cue::CoinLand, 0.6f, std::exp2(static_cast<float>(_coinsLanded) / 12.0f));
}

void SoundDirector::Pulse(engine::HapticPulse pulse) {
    // The setting is read at each pulse, so switching vibration off takes effect at once.
    if (!PlayerData::Instance().Vibration()) return;
    if (auto* haptics = engine::Application::Current().FindService<engine::Haptics>()) haptics->Pulse(pulse);
}

void SoundDirector::OnDestroy() {
    // The loops run in the mixer, not in this component, so they have to be stopped explicitly
    // when it goes.
    StopTextures();
    if (auto* mixer = _audio ? _audio->GetMixer() : nullptr) mixer->StopLoop(_ambience);
    _ambience = -1;
}

// Pause and focus loss are kept as two flags, and the sound resumes when both are clear. If focus
// comes back while the application is still paused, the sound stays paused.
void SoundDirector::OnApplicationPause(bool paused) {
    _paused = paused;
    if (_audio) _audio->SetPaused(_paused || _unfocused);
}

void SoundDirector::OnApplicationFocus(bool focused) {
    _unfocused = !focused;
    if (_audio) _audio->SetPaused(_paused || _unfocused);
}

// Searches the scene when the cached reference is empty or its streamer has been destroyed. The
// result can still be null, and the callers handle that.
StreamerBehaviour* SoundDirector::Streamer() {
    if (_streamer.Get() == nullptr) _streamer = engine::FindFirstObjectOfType<StreamerBehaviour>();
    return _streamer.Get();
}

audio::Point SoundDirector::At(const engine::SceneObject* object) const {
    return audio::AudioSystem::ToAl(object->GetTransform().Position());
}

void SoundDirector::Cue(audio::Cue cue, float gain, float pitch) {
    auto* mixer = _audio ? _audio->GetMixer() : nullptr;
    if (mixer == nullptr) return;
    // The random term varies the pitch by at most one percent either way for values from 0 to 1,
    // so repeated cues do not sound identical.
    mixer->Play(_audio->Bank().CueId(cue), audio::Bus::Ui, {}, gain, pitch * (1.0f + 0.02f * (_rng.Value() - 0.5f)));
}

void SoundDirector::OnFinger(HandBehaviour* hand) {
    auto* streamer = Streamer();
    if (streamer == nullptr || hand == nullptr) return;
    // The scratch clip lands fingers too; only a kind that sounds in strikes strikes.
    if (!streamer->IsTriggering() || TriggerKindOf(streamer->CurrentTrigger()).sound != TriggerSound::Strikes) return;
    // The pulse comes before the mixer check, so a tap is still felt when there is no sound
    // output.
    if (Spaced(_lastTapPulse, kTapPulseGap)) Pulse(engine::HapticPulse::Tap);
    auto* mixer = _audio ? _audio->GetMixer() : nullptr;
    if (mixer == nullptr) return;
    const auto* item = streamer->ActiveItem();
    const auto& sounds = _audio->Bank().ForItem(item && item->Data ? item->Data->Name() : std::string());
    // Without this return, the random pick below would index an empty list.
    if (sounds.impacts.empty()) return;
    const auto variant = static_cast<std::size_t>(_rng.Range(0, static_cast<int>(sounds.impacts.size())));
    // Each strike varies by up to 2 percent in pitch and plays at 80 to 100 percent of
    // kImpactGain, given random values from 0 to 1.
    const float pitch = 1.0f + 0.04f * (_rng.Value() - 0.5f);
    const float gain = kImpactGain * (0.8f + 0.2f * _rng.Value());
    mixer->Play(sounds.impacts[variant], audio::Bus::Effects, At(&hand->Owner()), gain, pitch);
}

void SoundDirector::LateUpdate() {
    // Also without sound: a purchase still pulses the motor.
    PollCues();
    // UpdateListener, UpdateTextures and UpdateAmbience use _audio and its mixer without checking
    // them and rely on this return.
    if (_audio == nullptr || _audio->GetMixer() == nullptr) return;
    auto& application = engine::Application::Current();
    if (auto* keys = application.FindService<engine::Keyboard>(); keys && keys->GetKeyDown(engine::KeyCode::F8))
        _audio->ToggleMute();
    UpdateListener();
    UpdateTextures(application.Clock().unscaledDeltaTime);
    UpdateAmbience();
}

void SoundDirector::UpdateListener() {
    auto* camera = engine::Camera::Main();
    // With no main camera the listener stays where it was last put.
    if (camera == nullptr) return;
    const auto& t = camera->Owner().GetTransform();
    _audio->GetMixer()->SetListener(At(&camera->Owner()), audio::AudioSystem::ToAl(t.Forward()),
                                    audio::AudioSystem::ToAl(t.Up()));
}

// A handle of -1 means that no loop is running, so repeated calls do nothing more. Clearing
// _voiceSound as well makes the next performance start a fresh loop even for the same sound.
void SoundDirector::StopTextures() {
    auto* mixer = _audio ? _audio->GetMixer() : nullptr;
    for (int i = 0; i < kTextures; ++i) {
        if (mixer && _voices[i] >= 0) mixer->StopLoop(_voices[i]);
        _voices[i] = -1;
        _voiceSound[i] = -1;
    }
}

void SoundDirector::UpdateTextures(float dt) {
    auto* mixer = _audio->GetMixer();
    auto* streamer = Streamer();
    const float pixels = _dragPixels;
    // Emptied before the early return below, so that movement made outside a performance does not
    // burst into its first frame.
    _dragPixels = 0.0f;
    const bool performing = streamer != nullptr && streamer->IsTriggering();
    const auto* kind = performing ? &TriggerKindOf(streamer->CurrentTrigger()) : nullptr;
    if (kind == nullptr || kind->sound == TriggerSound::Strikes) {
        StopTextures();
        return;
    }
    const auto* item = streamer->ActiveItem();
    const auto& sounds = _audio->Bank().ForItem(item && item->Data ? item->Data->Name() : std::string());
    // The camera height turns pixels into screen heights, so the same gesture sounds alike at
    // different resolutions; 720 stands in when there is no camera, and the minimum of 1 prevents
    // a division by zero.
    const float height =
        std::max(1.0f, static_cast<float>(engine::Camera::Main() ? engine::Camera::Main()->PixelHeight() : 720));
    // A frame without movement is a still finger: the texture stops at once (the gain ramps down).
    const float speed = dt > 0.0f ? pixels / height / dt : 0.0f;
    const float gain = TextureGain(speed);
    const float brightness = TextureBrightness(speed);
    // Starts a loop when the sound for this slot changes, and otherwise just updates gain,
    // brightness and position. A still finger therefore leaves the loop running at gain 0, and
    // movement brings it back without a restart.
    auto drive = [&](Texture which, audio::SoundId sound, const engine::SceneObject* at, float share) {
        if (sound < 0 || at == nullptr) return;
        if (_voiceSound[which] != sound) {
            if (_voices[which] >= 0) mixer->StopLoop(_voices[which]);
            _voices[which] = mixer->StartLoop(sound, audio::Bus::Effects);
            _voiceSound[which] = sound;
        }
        mixer->SetVoice(_voices[which], gain * share, brightness, At(at));
    };
    // Strikes has already returned above, so a kind that is not a scratch takes the lick texture.
    const auto sound = kind->sound == TriggerSound::ScratchTexture ? sounds.scratch : sounds.lick;
    // The texture sounds where the kind's performer touches the item: each hand, or the tongue.
    if (kind->performedBy == TriggerPerformerId::Hands) {
        auto* hands = HandsController::Instance();
        // Both hands follow the same drag speed, each at a 0.7 share of the gain, while the tongue
        // sounds alone at the full gain.
        drive(LeftHand, sound, hands && hands->LeftHand() ? &hands->LeftHand()->Owner() : nullptr, 0.7f);
        drive(RightHand, sound, hands && hands->RightHand() ? &hands->RightHand()->Owner() : nullptr, 0.7f);
    } else {
        auto* tongue = TongueController::Instance();
        drive(Tongue, sound, tongue && tongue->Tongue() ? &tongue->Tongue()->Owner() : nullptr, 1.0f);
    }
}

void SoundDirector::UpdateAmbience() {
    auto* mixer = _audio->GetMixer();
    if (_ambienceDue) {
        _ambienceDue = false;
        std::string name;
        // If several levels are found, the last one names the ambience; if none is, the name stays
        // empty.
        for (auto* level : engine::Application::Current().GetScene().FindObjectsOfType<LevelBehaviour>())
            name = level->Owner().Name();
        const auto sound = _audio->Bank().AmbienceSound(audio::AmbienceFor(name));
        // A new level with the same ambience keeps the running loop, so the sound carries on
        // across the change.
        if (sound != _ambienceSound) {
            mixer->StopLoop(_ambience);
            _ambience = mixer->StartLoop(sound, audio::Bus::Ambience);
            _ambienceSound = sound;
        }
    }
    if (_ambience < 0) return;
    auto* camera = engine::Camera::Main();
    // Moved to the camera every frame, where UpdateListener also puts the listener, so the
    // ambience does not fade or pan as the camera travels.
    mixer->SetVoice(_ambience, 1.0f, 1.0f, camera ? At(&camera->Owner()) : audio::Point{});
}

// Finds changes by comparing the player data with the values of the previous poll. A negative
// _inventory or _rank and a _league of -2 mean that there is no earlier value, so no cue comes
// from that comparison.
void SoundDirector::PollCues() {
    auto& player = PlayerData::Instance();
    const int coins = player.CurrencyAmount();
    const auto inventory = static_cast<std::int64_t>(player.Inventory().Count());
    // An item that cost coins; the ones given at start come without a sound. Coins won are heard as
    // they land in the counter.
    if (_inventory >= 0 && inventory > _inventory && coins < _coins) {
        Cue(audio::Cue::Purchase);
        Pulse(engine::HapticPulse::Purchase);
    }
    const int league = player.LeaderboardLeagueIndex();
    const int rank = player.LeaderboardPosition();
    // A higher league index or a lower rank number is a climb, such as rank 12 to 9; both at once
    // still give one cue.
    if ((_league != -2 && league > _league) || (_rank >= 0 && rank < _rank)) Cue(audio::Cue::LeagueClimb, 0.8f);
    // Stored whether or not a cue played, so a change is reported once and not again on the next
    // frame.
    _coins = coins;
    _inventory = inventory;
    _league = league;
    _rank = rank;
}

}  // namespace Hushvale
