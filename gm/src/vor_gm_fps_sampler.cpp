/*
 * Measures the average frame rate over a number of timed readings and hands it to a callback.
 * TakeSample checks the request and starts a coroutine that collects the readings, drops outliers
 * and averages the rest.
 */
#include "gm/vor_gm_fps_sampler.hpp"

#include "engine/time.hpp"
#include "runtime/coroutine_controller.hpp"

namespace VantorGM {

namespace {
float Identity(float x) { return x; }
}  // namespace

void VorGmFpsSampler::TakeSample(int sampleCount, int sampleRate, OnComplete onComplete) {
    _snapshots->clear();
    // Zero or negative input ends here, and onComplete is not called.
    if (sampleCount < 1 || sampleRate < 1) {
        Log.Error("A measurement needs at least one reading and one reading a second; nothing is measured.");
        return;
    }
    VantorUtilities::CoroutineController::StartCoroutine(FpsSampler(sampleCount, sampleRate, std::move(onComplete)));
}

engine::Routine VorGmFpsSampler::FpsSampler(int targetSampleCount, int sampleRate, OnComplete onComplete) {
    return Measure(_snapshots, targetSampleCount, sampleRate, std::move(onComplete));
}

// The coroutine holds its own share of the readings, so they stay alive even if the sampler is
// destroyed during a measurement.
engine::Routine VorGmFpsSampler::Measure(std::shared_ptr<std::vector<float>> snapshots, int targetSampleCount,
                                         int sampleRate, OnComplete onComplete) {
    // Wait between readings: 15 a second gives about 0.067 seconds.
    const float interval = sampleRate > 0 ? 1.0f / static_cast<float>(sampleRate) : 0.0f;
    while (static_cast<int>(snapshots->size()) < targetSampleCount) {
        co_yield engine::WaitForSecondsRealtime{interval};
        // A frame of no length has no rate; the next frame gives the reading.
        while (engine::Time::UnscaledDeltaTime() <= 0.0f) co_yield engine::NextFrame{};
        // The rate of a single frame: 0.02 seconds gives 50.
        snapshots->push_back(1.0f / engine::Time::UnscaledDeltaTime());
    }
    std::vector<float> kept = SkipOutliers(*snapshots, 1.0, Identity);
    // Rounding could cut readings that all lie a hair from their mean; then all of them count.
    if (kept.empty()) kept = *snapshots;
    double sum = 0.0;
    for (float reading : kept) sum += static_cast<double>(reading);
    const float average = kept.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(kept.size()));
    if (onComplete) onComplete(average);
}

}  // namespace VantorGM
