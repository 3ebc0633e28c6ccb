#pragma once
// The keyed routine scheduler: work that spans frames, shared by the game, the navigation framework and
// the management client. Routines registered under a text key can be queried, replaced or stopped by it.
//
//   CoroutineController::StartCoroutine(LineRoutine(), /*overrideIfExists=*/true);
//   CoroutineController::StartCoroutine(Poll(), "gmSendProgress", false, [](bool stopped) { ... });
//   CoroutineController::DoAfterGivenTime(2.f, [] { ... });          // real time, unkeyed
//   CoroutineController::StopCoroutine("gmSendProgress");
//
// Timing: a registered routine takes its first step one frame after the start call. A stop takes effect at
// the wrapper's next resumption: the routine is never advanced again, but the wait it is in runs out first,
// and then Callback(true) and Finished follow.
// Notifications: natural end: Callback(false), Finished (the entry leaves the registry), then
// CoroutineFinished(routine, false). Stop: registry removal and CoroutineFinished(routine, true) at once;
// Callback(true) and Finished at the next resumption.
// Keyed DoAfterCondition / DoAfterFixedUpdate with a key that is already registered are refused with the
// "ALREADY exists" error, like a guarded start without override: the new routine is never started, so
// nothing runs unregistered, and the registered one is untouched.
// All of it is class-level state, reset when the application shuts down. Frame thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "runtime/vor_log.hpp"

namespace VantorUtilities {

class VorCoroutine;

// The persistent host component the scheduler's routines run on.
class CoroutineWorker : public engine::Component {
public:
    CoroutineWorker();

    // Keys of the registered routines, kept in step with the scheduler's events; for inspection only.
    std::vector<std::string> ActiveCoroutines;

    // The live worker; when there is none (never made, or destroyed) a new "_CoroutineWorker" object is
    // made for it and kept across scene loads.
    static CoroutineWorker* Instance();

private:
    void OnStarted(VorCoroutine& routine);
    void OnFinished(VorCoroutine& routine, bool isStopped);
    engine::Subscription _started;
    engine::Subscription _finished;
};

// One registered routine. Always held by shared_ptr: its wrapper keeps it alive while it runs.
class VorCoroutine : public std::enable_shared_from_this<VorCoroutine> {
public:
    using FinishedCallback = std::function<void(bool isStopped)>;

    VorCoroutine(std::string key, engine::Routine routine, FinishedCallback callback);
    VorCoroutine(const VorCoroutine&) = delete;
    VorCoroutine& operator=(const VorCoroutine&) = delete;

    engine::Event<VorCoroutine&, bool> Finished;  // (routine, isStopped)
    FinishedCallback Callback;                    // one-shot
    std::string Key;

    // Hands the wrapper routine to the worker's runner; a second call does nothing.
    void Start();
    // Marks it stopped; it ends at the wrapper's next resumption.
    void Stop();
    bool Running() const { return _running; }
    bool Stopped() const { return _stopped; }
    // The routine until Start hands it to the runner, which then steps it directly (absent afterwards).
    const engine::Routine& WrappedRoutine() const { return _routine; }

private:
    friend class CoroutineController;
    // Start, with the pointer that keeps it alive while it runs.
    void StartWith(std::shared_ptr<VorCoroutine> self);
    // The end of the run, called by the runner: Callback, the scheduler's bookkeeping, Finished.
    void Finish();

    engine::Routine _routine;
    engine::RoutineHandle _handle;
    bool _running = false;
    bool _stopped = false;
    bool _started = false;
};

class CoroutineController {
public:
    using FinishedCallback = VorCoroutine::FinishedCallback;
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;
    using OptionalKey = std::optional<std::string>;  // absent: no key

    CoroutineController() = delete;

    static std::map<std::string, std::shared_ptr<VorCoroutine>, std::less<>> Coroutines;
    static VorLog Log;
    static engine::StaticEvent<VorCoroutine&> CoroutineStarted;
    static engine::StaticEvent<VorCoroutine&, bool> CoroutineFinished;  // (routine, isStopped)

    // Guarded start; the key defaults to GenerateKey(routine). Gives the registered routine, or null when
    // the key is taken and overrideIfExists is false.
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, bool overrideIfExists = false,
                                                        FinishedCallback onFinished = {});
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, OptionalKey key,
                                                        bool overrideIfExists = false,
                                                        FinishedCallback onFinished = {});
    // A text literal is a key, not the bool of the form above.
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, const char* key,
                                                        bool overrideIfExists = false,
                                                        FinishedCallback onFinished = {});

    static void StopCoroutine(const engine::Routine& routine);
    static void StopCoroutine(std::string_view key);

    // Unkeyed: run straight on the worker, unregistered, and always run the action when the wait is over.
    static void DoAfterCondition(Predicate predicate, Action action, OptionalKey key = std::nullopt);
    // Waits one fixed step's length (read now), in real time unless ignoreTimeScale is false.
    static void DoAfterFixedUpdate(Action action, OptionalKey key = std::nullopt, bool ignoreTimeScale = true);
    static void DoAfterGivenTime(float time, Action action, OptionalKey key = std::nullopt,
                                 bool overrideIfExists = false, bool ignoreTimeScale = true);

    static bool IsCoroutineRunning(const engine::Routine& routine);
    static bool IsCoroutineRunning(std::string_view key);

    // The routine's default key (engine::Routine::Key), shared by every routine of one routine function.
    static std::string GenerateKey(const engine::Routine& routine);

private:
    friend class VorCoroutine;
    using RegistryPlace = decltype(Coroutines)::iterator;
    static std::shared_ptr<VorCoroutine> StartRegistered(std::string key, engine::Routine routine,
                                                         FinishedCallback onFinished);
    // The key is free and `at` is where it goes (its lower bound).
    static std::shared_ptr<VorCoroutine> StartFree(RegistryPlace at, std::string&& key, engine::Routine routine,
                                                   FinishedCallback onFinished);
    static void RunOnWorker(engine::Routine routine);
    static void OnCoroutineFinished(VorCoroutine& routine, bool isStopped);
    static engine::Routine Wait(float time, Action action);
    static engine::Routine WaitInRealtime(float time, Action action);
    static engine::Routine WaitUntil(Predicate predicate, Action action);
};

// The scheduler's forms called on a routine object.
struct EnumeratorExtensions {
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, bool overrideIfExists = false,
                                                        VorCoroutine::FinishedCallback onFinished = {});
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, CoroutineController::OptionalKey key,
                                                        bool overrideIfExists = false,
                                                        VorCoroutine::FinishedCallback onFinished = {});
    static std::shared_ptr<VorCoroutine> StartCoroutine(engine::Routine routine, const char* key,
                                                        bool overrideIfExists = false,
                                                        VorCoroutine::FinishedCallback onFinished = {});
    static void StopCoroutine(const engine::Routine& routine);
    // Stops by the key alone, whatever the routine.
    static void StopCoroutine(const engine::Routine& routine, std::string_view key);
};

struct ActionExtensions {
    // Always real time, never overriding.
    static void DoAfterGivenTime(CoroutineController::Action action, float time,
                                 CoroutineController::OptionalKey key = std::nullopt);
};

}  // namespace VantorUtilities
