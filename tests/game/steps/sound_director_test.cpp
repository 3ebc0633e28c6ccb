// How a drag's speed becomes the loudness and brightness of a texture, rendered through the loopback
// device on the materials of content/; the pitch of the counters' ticks; the pulses of the motor.
#include "game/steps/sound_director.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/sound_bank.hpp"
#include "engine/camera.hpp"
#include "engine/haptics.hpp"
#include "engine/physics.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/stream/streamer_model.hpp"
#include "steps_fixture.hpp"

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

namespace {

using Hushvale::TriggerType;
using Pulses = std::vector<engine::HapticPulse>;

// Keeps every pulse the director asks the motor for.
class RecordingMotor final : public engine::HapticMotor {
public:
    explicit RecordingMotor(Pulses& pulses) : _pulses(pulses) {}
    void Play(engine::HapticPulse pulse, engine::HapticShape) override { _pulses.push_back(pulse); }

private:
    Pulses& _pulses;
};

// The director beside a streamer that can tap one item, with a recording motor as the device's.
class SoundDirectorPulseTest : public steps_testing::StepsTest {
protected:
    void Started() override {
        StepsTest::Started();
        app->Service<engine::Haptics>().SetMotor(std::make_unique<RecordingMotor>(pulses));
        auto* camera = engine::CreateObject("Main Camera");
        camera->SetTag(engine::Camera::kMainCameraTag);
        camera->AddComponent<engine::Camera>();
        camera->GetTransform().SetPosition({0, 0, -3});
        auto* ui = engine::CreateObject("UI");
        ui->AddComponent<engine::RectTransform>()->Stretch();
        ui->AddComponent<engine::Canvas>();
        Hushvale::BuildInputCatcher(ui);
        tutorials = Hushvale::BuildTutorials(ui);
        Hushvale::BuildHands(nullptr, {0.4f, -0.3f, -1}, {-0.4f, -0.3f, -1});
        Hushvale::BuildTongue(nullptr, {0, -0.3f, -1});
        auto* o = engine::CreateObject("Brush");
        o->SetLayer(engine::LayerMask::Define(Hushvale::StreamerBehaviour::kSelectablesLayer));
        o->AddComponent<engine::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
        brush = o->AddComponent<Hushvale::ItemBehaviour>();
        brush->Anchors["tap"] = engine::CreateObject("Point", o);
        brush->Paths["tap"] = {{-0.05f, 0.1f, 0}, {0.05f, 0.1f, 0}};
        auto* root = engine::CreateObject("Streamer");
        root->GetTransform().SetPosition({0, -1, 1});
        streamer = Hushvale::BuildStreamer(*root);
        tap = engine::CreateObject("Trigger")->AddComponent<Hushvale::TriggerButton>();
        tap->_triggerType = TriggerType::Tapping;
        engine::CreateObject("Sound")->AddComponent<SoundDirector>();
        Frames(1);
        // As the main step starts: the hands show, the streamer takes input.
        Hushvale::HandsController::Instance()->Toggle(true);
        streamer->Initialize();
        streamer->EnableInput();
    }

    void Frames(int n) { AppTest::Frames(n, kFrame); }
    engine::UiInput& input() { return app->Service<engine::UiInput>(); }
    // Picks the brush, chooses tapping and drags for `frames` frames once the drag hint shows.
    void TapFor(int frames) {
        const auto p = engine::Camera::Main()->WorldToScreenPoint(brush->GetTransform().Position());
        input().PointerDown(0, {p.x, p.y});
        input().PointerUp(0, {p.x, p.y});
        Frames(1);
        Hushvale::TriggerButtonsController::TriggerButtonPressed.Raise(tap);
        for (int i = 0; i < 300 && !tutorials->IsPlaying(); ++i) Frames(1);
        ASSERT_TRUE(tutorials->IsPlaying());
        const engine::Vector2 spot{640, 600};
        input().PointerDown(0, spot);
        for (int i = 0; i < frames; ++i) {
            input().PointerMove(0, {spot.x + 30.0f * std::sin(0.3f * i), spot.y + 30.0f * std::cos(0.3f * i)});
            Frames(1);
        }
        input().PointerUp(0, spot);
        Frames(1);
    }
    void Buy() {
        player().SetCurrencyAmount(100);
        Frames(1);
        player().Inventory().Add("bought");
        player().SetCurrencyAmount(40);
        Frames(1);
    }
    long Count(engine::HapticPulse pulse) const { return std::count(pulses.begin(), pulses.end(), pulse); }

    Pulses pulses;
    Hushvale::TutorialController* tutorials = nullptr;
    Hushvale::ItemBehaviour* brush = nullptr;
    Hushvale::StreamerBehaviour* streamer = nullptr;
    Hushvale::TriggerButton* tap = nullptr;
};

// With the player's vibration flag on (true) and off (false).
class SoundDirectorVibrationTest : public SoundDirectorPulseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SoundDirectorVibrationTest, TapsAPurchaseAndALevelWonPulseTheMotorOnlyWithVibrationOn) {
    player().SetVibration(GetParam());
    TapFor(100);  // two seconds of tapping: four fingers a hand land every half second
    Buy();
    Hushvale::LevelBehaviour::Completed.Raise(true);
    if (!GetParam()) {
        EXPECT_TRUE(pulses.empty());
        return;
    }
    // The strikes come faster than the motor is asked: at most one pulse a tenth of a second.
    EXPECT_GE(Count(engine::HapticPulse::Tap), 10);
    EXPECT_LE(Count(engine::HapticPulse::Tap), 21);
    EXPECT_EQ(Count(engine::HapticPulse::Purchase), 1);
    EXPECT_EQ(Count(engine::HapticPulse::LevelWin), 1);
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(pulses.back(), engine::HapticPulse::LevelWin);
}

INSTANTIATE_TEST_SUITE_P(Flag, SoundDirectorVibrationTest, ::testing::Bool());

TEST(SoundDirectorTest, TheCountersTickClimbsInWholeSemitoneSteps) {
    struct Case {
        int value, target;
        int semitones;
    };
    for (const auto& c : {Case{0, 700, 0}, Case{99, 700, 0}, Case{100, 700, 1}, Case{350, 700, 3}, Case{699, 700, 6},
                          Case{700, 700, 7}, Case{900, 700, 7}, Case{5, 0, 0}}) {
        EXPECT_FLOAT_EQ(SoundDirector::CounterTickPitch(c.value, c.target), std::exp2(c.semitones / 12.0f))
            << c.value << " of " << c.target;
    }
}

}  // namespace
