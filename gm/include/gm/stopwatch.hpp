#pragma once
// A stopwatch over the engine's real (unscaled) time, so tests drive it by ticking frames.
#include <cmath>

#include "engine/time.hpp"

namespace VantorGM {

class Stopwatch {
public:
    bool IsRunning() const { return _running; }
    void Start() {
        if (_running) return;
        _running = true;
        _startedAt = engine::Time::RealtimeSinceStartup();
    }
    void Stop() {
        if (!_running) return;
        _banked += engine::Time::RealtimeSinceStartup() - _startedAt;
        _running = false;
    }
    void Reset() {
        _running = false;
        _banked = 0.0;
    }
    void Restart() {
        Reset();
        Start();
    }
    double ElapsedSeconds() const {
        return _banked + (_running ? engine::Time::RealtimeSinceStartup() - _startedAt : 0.0);
    }
    // Whole seconds, halves to even.
    int ElapsedWholeSeconds() const { return RoundSeconds(ElapsedSeconds()); }

    static int RoundSeconds(double seconds) {
        if (!(seconds > 0.0)) return 0;
        if (seconds > 2.0e9) return 2'000'000'000;
        return static_cast<int>(std::nearbyint(seconds));
    }

private:
    bool _running = false;
    double _startedAt = 0.0;
    double _banked = 0.0;
};

}  // namespace VantorGM
