#pragma once
// One run of the game on an application: the management client, analytics, the start-up scene, and what
// the command line adds on top (the trace, the level count, the bot). The executable and the benchmarks
// build the same run.
#include <chrono>
#include <cstdint>
#include <functional>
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

// Ends the run once the given number of levels are over and the tracker has acknowledged every progress
// record and session entry the run owes it. Leaving is pausing first, as closing the window is, so the
// time played becomes a session entry too. A device without network owes nothing now: what it holds
// stays stored for a later run. The wait is bounded; a run that ends on the bound says so.
class LevelLimit {
public:
    // What the tracker has not acknowledged yet.
    struct Owed {
        int progressRecords = 0;
        int sessionEntries = 0;  // entries in the outbox and keys still to be confirmed
        bool Any() const { return progressRecords > 0 || sessionEntries > 0; }
    };
    // maxWaitSeconds: of wall time after the last level, however fast the frames run.
    LevelLimit(engine::Application& application, int levels, double maxWaitSeconds);
    bool Reached() const { return _left <= 0; }
    int Won() const { return _won; }
    int Played() const { return _played; }
    // The run ended on the bound with this still owed.
    bool TimedOut() const { return _timedOut; }
    double MaxWaitSeconds() const { return _maxWaitSeconds; }
    const Owed& Unacknowledged() const { return _owed; }
    static Owed OwedToTracker();
    // Called once, when the last level asked for is over (the bot stops playing then).
    std::function<void()> onReached;

private:
    int _left;
    double _maxWaitSeconds;
    int _won = 0;
    int _played = 0;
    bool _leftGame = false;
    std::chrono::steady_clock::time_point _doneAt;
    bool _timedOut = false;
    Owed _owed;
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
    // Not one level could be built: the run stopped.
    bool NoLevel() const { return _noLevel; }

private:
    std::unique_ptr<HushvaleContent::StartupScene> _startup;
    Trace _trace;
    std::optional<LevelLimit> _limit;
    engine::Ref<Autoplay> _bot;
    bool _noLevel = false;
    engine::Subscription _noLevelToPlay;
};

}  // namespace app
