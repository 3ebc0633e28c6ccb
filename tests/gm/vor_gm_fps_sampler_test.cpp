#include "gm/vor_gm_fps_sampler.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.hpp"
#include "engine/time.hpp"
#include "support/runtime_fixture.hpp"

namespace {

using VantorGM::VorGmFpsSampler;

float Same(float x) { return x; }

class VorGmFpsSamplerTest : public testing_support::RuntimeTest {
public:
    // Frames of dt until the callback came or `seconds` of real time have passed.
    void RunUntilMeasured(double dt, double seconds) {
        const double end = app->Clock().realtimeSinceStartup + seconds;
        while (!result && app->Clock().realtimeSinceStartup < end) app->Tick(dt);
    }
    VorGmFpsSampler::OnComplete Record() {
        return [this](float fps) {
            result = fps;
            ++callbacks;
            measuredAt = app->Clock().realtimeSinceStartup;
        };
    }

    bool ErrorHas(std::string_view text) const {
        for (const auto& line : log->Lines())
            if (line.channel == engine::LogChannel::Error && line.text.find(text) != std::string::npos) return true;
        return false;
    }

    VorGmFpsSampler sampler;
    std::optional<float> result;
    int callbacks = 0;
    double measuredAt = 0.0;
};

TEST_F(VorGmFpsSamplerTest, SteadyFrameRatesAreMeasuredInRealTimeWhateverTheTimeScale) {
    struct Case {
        double dt;
        float timeScale;
        float fps;
        double seconds;  // real time the 30 readings at 15 a second take at this frame rate
    };
    // Each reading waits a fifteenth of a second: 4 frames at 60, 2 frames (0.08 s) at 25.
    for (const Case c : {Case{1.0 / 60, 1.0f, 60.0f, 2.0}, Case{0.04, 1.0f, 25.0f, 2.4},
                         Case{1.0 / 60, 0.0f, 60.0f, 2.0}, Case{0.04, 3.0f, 25.0f, 2.4}}) {
        Restart();
        result.reset();
        engine::Time::SetTimeScale(c.timeScale);
        sampler.TakeSample(30, 15, Record());
        const double start = app->Clock().realtimeSinceStartup;
        app->Tick(c.dt);  // the routine's first step: the first wait starts here
        RunUntilMeasured(c.dt, 5.0);
        ASSERT_TRUE(result) << c.dt;
        EXPECT_NEAR(*result, c.fps, 1e-3) << c.dt;
        EXPECT_EQ(sampler.Snapshots().size(), 30u);
        EXPECT_NEAR(measuredAt - start, c.dt + c.seconds, 1e-6) << c.dt;
    }
}

TEST_F(VorGmFpsSamplerTest, ReadingsFurtherThanOneDeviationAreCut) {
    // The textbook case: mean 50, deviation about 17.3, so 20 (30 away) goes.
    EXPECT_NEAR(VorGmFpsSampler::StandardDeviation(std::vector<float>{60, 60, 60, 20}, Same), 17.3205, 1e-4);
    EXPECT_EQ(VorGmFpsSampler::SkipOutliers(std::vector<float>{60, 60, 60, 20}, 1.0, Same),
              (std::vector<float>{60, 60, 60}));
    // No spread: every reading is within 0 of the mean, and the bound is inclusive.
    EXPECT_EQ(VorGmFpsSampler::SkipOutliers(std::vector<float>{30, 30, 30}, 1.0, Same),
              (std::vector<float>{30, 30, 30}));
    EXPECT_EQ(VorGmFpsSampler::StandardDeviation(std::vector<float>{}, Same), 0.0);

    // A noisy run through the routine: eight readings of 60, a hitch of 15 and a burst of 120. Each
    // reading's wait of 0.1 s is made of a filler frame and the frame that is read.
    const std::vector<float> readings = {60, 60, 15, 60, 60, 120, 60, 60, 60, 60};
    sampler.TakeSample(static_cast<int>(readings.size()), 10, Record());
    app->Tick(0.05);
    for (float fps : readings) {
        const double frame = 1.0 / fps;
        app->Tick(0.1 - frame);
        app->Tick(frame);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(sampler.Snapshots().size(), readings.size());
    EXPECT_NEAR(sampler.Snapshots()[2], 15.0f, 1e-3);
    // The plain mean would be 61.5.
    EXPECT_NEAR(*result, 60.0f, 1e-3);
}

TEST_F(VorGmFpsSamplerTest, ASecondMeasurementWhileOneRunsIsRefusedAndTheRunningOneStartsAfresh) {
    sampler.TakeSample(10, 10, Record());
    app->Tick(0.05);
    for (int i = 0; i < 10; ++i) app->Tick(0.05);  // five readings of 20
    ASSERT_EQ(sampler.Snapshots().size(), 5u);
    int refusedCallbacks = 0;
    sampler.TakeSample(10, 10, [&](float) { ++refusedCallbacks; });
    EXPECT_TRUE(sampler.Snapshots().empty());
    EXPECT_TRUE(ErrorHas("Coroutine ALREADY exists!"));
    RunUntilMeasured(0.025, 5.0);  // the running one now reads 40s only
    ASSERT_TRUE(result);
    EXPECT_NEAR(*result, 40.0f, 1e-3);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(refusedCallbacks, 0);
}

TEST_F(VorGmFpsSamplerTest, NoReadingsOrNoRateIsRefused) {
    for (auto [count, rate] : {std::pair{0, 10}, std::pair{10, 0}}) {
        sampler.TakeSample(count, rate, Record());
        RunUntilMeasured(0.02, 2.0);
        EXPECT_FALSE(result) << count << " " << rate;
    }
    EXPECT_TRUE(log->Contains(engine::LogChannel::Error,
                              "[VorGmFpsSampler] : A measurement needs at least one reading and one reading a "
                              "second; nothing is measured."));
}

}  // namespace
