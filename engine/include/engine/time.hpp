#pragma once
// Frame time. The application's frame loop advances a FrameClock; game code reads it through Time.
#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

struct FrameClock {
    float deltaTime = 0.0f;  // scaled; the fixed step length while a fixed step runs
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // caps the scaled time a single frame feeds to fixed steps
    double time = 0.0;                     // scaled time since start
    double unscaledTime = 0.0;
    double realtimeSinceStartup = 0.0;
    double fixedTime = 0.0;
    double fixedAccumulator = 0.0;
    std::int64_t frameCount = 0;
    std::int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

// UTC wall clock; tests and deterministic runs replace it.
class UtcClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~UtcClock() = default;
    virtual TimePoint Now() const = 0;
    // Called by the frame loop with each frame's real (unscaled) time.
    virtual void Advance(double /*realSeconds*/) {}
};

class SystemUtcClock final : public UtcClock {
public:
    TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

// Starts at a given instant and moves only with the frames (or when set).
class ManualUtcClock final : public UtcClock {
public:
    explicit ManualUtcClock(TimePoint start) : now_(start) {}
    TimePoint Now() const override { return now_; }
    void Advance(double realSeconds) override {
        now_ +=
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(realSeconds));
    }
    void Set(TimePoint t) { now_ = t; }

private:
    TimePoint now_;
};

namespace detail {
// The running application's clock (set while one runs), so the readers below stay inline.
inline const FrameClock* g_frameClock = nullptr;
[[noreturn]] void NoApplicationRunning();
}  // namespace detail

// Static view of the current application's clock. Throws std::logic_error when no application runs.
class Time {
public:
    static float DeltaTime() { return Clock().deltaTime; }
    static float UnscaledDeltaTime() { return Clock().unscaledDeltaTime; }
    static float TimeScale() { return Clock().timeScale; }
    static void SetTimeScale(float scale);  // negative values are treated as 0
    static float FixedDeltaTime() { return Clock().fixedDeltaTime; }
    static void SetFixedDeltaTime(float step);
    static double TimeSinceStart() { return Clock().time; }  // scaled
    static double UnscaledTime() { return Clock().unscaledTime; }
    static double RealtimeSinceStartup() { return Clock().realtimeSinceStartup; }
    static std::int64_t FrameCount() { return Clock().frameCount; }
    static bool InFixedStep() { return Clock().inFixedStep; }
    static UtcClock::TimePoint UtcNow();
    static const FrameClock& Clock() {
        if (detail::g_frameClock == nullptr) detail::NoApplicationRunning();
        return *detail::g_frameClock;
    }
};

}  // namespace engine
