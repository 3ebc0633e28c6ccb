// The vibration service: pulses reach the device's motor while it has one, and go nowhere without.
#include "engine/haptics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using engine::HapticPulse;

// Keeps the shapes it is asked to play, in order, so the test can compare them after the motor is
// gone.
class RecordingMotor final : public engine::HapticMotor {
public:
    explicit RecordingMotor(std::vector<engine::HapticShape>& played) : _played(played) {}
    void Play(HapticPulse, engine::HapticShape shape) override { _played.push_back(shape); }

private:
    // Refers to the test's own vector, which must outlive the motor.
    std::vector<engine::HapticShape>& _played;
};

class HapticsTest : public testing_support::AppTest {};

TEST_F(HapticsTest, PulsesReachTheMotorOnlyWhileThereIsOneAndGrowFromATapToALevelWon) {
    auto& haptics = app->Service<engine::Haptics>();
    haptics.Pulse(HapticPulse::Tap);  // no motor: nothing to do, nothing fails
    std::vector<engine::HapticShape> played;
    haptics.SetMotor(std::make_unique<RecordingMotor>(played));
    for (auto pulse : {HapticPulse::Tap, HapticPulse::Purchase, HapticPulse::LevelWin}) haptics.Pulse(pulse);
    // Handing over null destroys the motor, and with it the reference to played, before that
    // vector goes out of scope.
    haptics.SetMotor(nullptr);
    EXPECT_FALSE(haptics.HasMotor());
    haptics.Pulse(HapticPulse::LevelWin);
    // Three, not five: the pulses before the motor came and after it left are not recorded.
    ASSERT_EQ(played.size(), 3u);
    for (std::size_t i = 1; i < played.size(); ++i) {
        EXPECT_GT(played[i].strength, played[i - 1].strength);
        EXPECT_GT(played[i].milliseconds, played[i - 1].milliseconds);
    }
    // Strength was just shown to rise strictly, so the last value bounds the others.
    EXPECT_LE(played.back().strength, 1.0f);
}

}  // namespace
