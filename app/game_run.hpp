#pragma once
// One run of the game on an application: the management client, analytics, the start-up scene, and what
// the command line adds on top (the trace, the level count, the bot). The executable and the benchmarks
// build the same run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "autoplay.hpp"
#include "content/startup_scene.hpp"
#include "engine/subscription.hpp"
#include "options.hpp"
#include "trace.hpp"

namespace engine {
class Application;
}

namespace app {

// Ends the run once the given number of levels are over and what they sent the tracker has been answered
// (bounded, so an unreachable tracker does not hold the exit).
class LevelLimit {
public:
    LevelLimit(engine::Application& application, int levels);
    bool Reached() const { return _left <= 0; }
    int Won() const { return _won; }
    int Played() const { return _played; }

private:
    static constexpr double kQuietSeconds = 0.5;
    static constexpr double kMaxWaitSeconds = 10.0;
    int _left;
    int _won = 0;
    int _played = 0;
    double _doneAt = -1.0;
    double _quietSince = -1.0;
    engine::Subscription _ended;
    engine::Subscription _hook;
};

class GameRun {
public:
    // Throws std::runtime_error when the content cannot be loaded or the trace cannot be written.
    GameRun(const Options& options, engine::Application& application);
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    Trace& GetTrace() { return _trace; }
    Autoplay* Bot() const { return _bot.Get(); }
    const LevelLimit* Limit() const { return _limit ? &*_limit : nullptr; }
    // The start-up scene's recording cursor (off until switched on).
    engine::SceneObject* FakeCursor() const { return _startup ? _startup->fakeCursor.Get() : nullptr; }
    // One line for people: levels, coins, player level, league.
    std::string Summary() const;

private:
    std::unique_ptr<HushvaleContent::StartupScene> _startup;
    Trace _trace;
    std::optional<LevelLimit> _limit;
    engine::Ref<Autoplay> _bot;
};

}  // namespace app
