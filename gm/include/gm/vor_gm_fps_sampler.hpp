#pragma once
// Measures the frame rate the device really reaches: a number of instantaneous readings taken at a rate
// in real time, the ones further than one standard deviation from their mean dropped, the mean of the
// rest handed to a callback. Frame thread only.
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/routine.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorGmFpsSampler {
public:
    using OnComplete = std::function<void(float averageFps)>;

    // Clears the readings and starts a measurement on the scheduler. Only one runs at a time: while one
    // is running the scheduler refuses the new one, which gets no callback, and the running one starts
    // collecting afresh. A count or a rate below 1 is refused with an error and no callback.
    void TakeSample(int sampleCount, int sampleRate, OnComplete onComplete);

    // The measuring routine: every 1 / sampleRate seconds of real time one reading of the current
    // frame's rate, 1 / its real duration; then the callback with the mean of the readings that survive
    // the outlier cut. Frames of no length give no reading; the measurement waits for the next one.
    engine::Routine FpsSampler(int targetSampleCount, int sampleRate, OnComplete onComplete);

    // The readings of the last measurement, in the order taken.
    const std::vector<float>& Snapshots() const { return *_snapshots; }

    // Population standard deviation of selector(x); 0 for no values.
    template <class T, class Selector>
    static double StandardDeviation(const std::vector<T>& values, Selector selector);

    // The values whose selector(x) lies within k standard deviations of the mean (inclusive), in order.
    template <class T, class Selector>
    static std::vector<T> SkipOutliers(const std::vector<T>& values, double k, Selector selector);

    VantorUtilities::VorLog Log{"VorGmFpsSampler", VantorUtilities::DebugLevels::Info};

private:
    // The readings live apart from the sampler, so a measurement outlives a sampler that goes away.
    static engine::Routine Measure(std::shared_ptr<std::vector<float>> snapshots, int targetSampleCount, int sampleRate,
                                   OnComplete onComplete);

    std::shared_ptr<std::vector<float>> _snapshots = std::make_shared<std::vector<float>>();
};

namespace detail {
template <class T, class Selector>
double Mean(const std::vector<T>& values, Selector& selector) {
    if (values.empty()) return 0.0;
    double sum = 0.0;
    for (const T& v : values) sum += static_cast<double>(selector(v));
    return sum / static_cast<double>(values.size());
}
}  // namespace detail

template <class T, class Selector>
double VorGmFpsSampler::StandardDeviation(const std::vector<T>& values, Selector selector) {
    if (values.empty()) return 0.0;
    const double mean = detail::Mean(values, selector);
    double squares = 0.0;
    for (const T& v : values) {
        const double d = static_cast<double>(selector(v)) - mean;
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<double>(values.size()));
}

template <class T, class Selector>
std::vector<T> VorGmFpsSampler::SkipOutliers(const std::vector<T>& values, double k, Selector selector) {
    const double mean = detail::Mean(values, selector);
    const double delta = StandardDeviation(values, selector) * k;
    std::vector<T> kept;
    for (const T& v : values)
        if (std::fabs(static_cast<double>(selector(v)) - mean) <= delta) kept.push_back(v);
    return kept;
}

}  // namespace VantorGM
