#include "runtime/coroutine_controller.hpp"

#include <algorithm>
#include <utility>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/time.hpp"

namespace VantorUtilities {

// The transparent std::less<> lets find take a string_view, as IsCoroutineRunning does, without
// building a std::string.
std::map<std::string, std::shared_ptr<VorCoroutine>, std::less<>> CoroutineController::Coroutines;
// Warning is 20, so Passes rejects the Debug (5) and Info (10) lines until this level is lowered;
// a restart puts it back.
VorLog CoroutineController::Log("CoroutineController", DebugLevels::Warning);
engine::StaticEvent<VorCoroutine&> CoroutineController::CoroutineStarted;
engine::StaticEvent<VorCoroutine&, bool> CoroutineController::CoroutineFinished;

namespace {

engine::Ref<CoroutineWorker>& WorkerSlot() {
    static engine::Ref<CoroutineWorker> slot;
    return slot;
}

// Registry nodes of ended routines, reused by later starts so a keyed start allocates no node.
using RegistryNode = decltype(CoroutineController::Coroutines)::node_type;
// Upper bound of the pool; once 64 nodes are waiting, Unregister lets further ones be freed.
constexpr std::size_t kSpareNodes = 64;
std::vector<RegistryNode>& SpareNodes() {
    static std::vector<RegistryNode> nodes;
    return nodes;
}

// Drops the registry's reference to the routine, so a caller that still uses the routine
// afterwards needs another owner to keep it alive, as StopCoroutine does with its local pointer.
void Unregister(decltype(CoroutineController::Coroutines)::iterator it) {
    RegistryNode node = CoroutineController::Coroutines.extract(it);
    auto& spare = SpareNodes();
    if (spare.size() >= kSpareNodes) return;
    // Emptied before pooling, so a waiting node does not keep an ended routine alive.
    node.mapped().reset();
    node.key().clear();
    spare.push_back(std::move(node));
}

// Blocks of ended routine objects (the object and its shared count in one), reused by later starts so a
// keyed start allocates no object either. Stopped ones live until their next resumption, so more are kept
// than nodes (a few hundred bytes each). Never given back, and reachable to the end.
constexpr std::size_t kSpareRoutines = 1024;
template <class T>
struct RecycledAllocator {
    using value_type = T;
    RecycledAllocator() = default;
    template <class U>
    RecycledAllocator(const RecycledAllocator<U>&) noexcept {}
    static std::vector<void*>& Spare() {
        static auto* spare = [] {
            auto* v = new std::vector<void*>;
            v->reserve(kSpareRoutines);
            return v;
        }();
        return *spare;
    }
    T* allocate(std::size_t n) {
        auto& spare = Spare();
        if (n == 1 && !spare.empty()) {
            void* p = spare.back();
            spare.pop_back();
            return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        auto& spare = Spare();
        if (n == 1 && spare.size() < kSpareRoutines) {
            spare.push_back(p);  // within the capacity reserved above: never throws
            return;
        }
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const RecycledAllocator<U>&) const noexcept {
        return true;
    }
};

// Defined after the members above, so it is set up after them and the reset never sees them unbuilt.
engine::ResetOnRestart g_reset([] {
    // Moved out first: a routine's frame may call back in while it is destroyed.
    auto registry = std::move(CoroutineController::Coroutines);
    // A moved-from map is valid but not guaranteed empty, so it is cleared explicitly.
    CoroutineController::Coroutines.clear();
    CoroutineController::Log = VorLog("CoroutineController", DebugLevels::Warning);
    WorkerSlot().Reset();
    SpareNodes().clear();
});

// Skips building lines the logger would drop anyway (debug and info at the default level).
bool Passes(DebugLevels level) { return VorLog::IsDebugModeOn() && CoroutineController::Log.DebugLevel <= level; }

std::string AlreadyExists(const std::string& key) {
    return "Coroutine ALREADY exists! Key: " + key +
           "\nHint: You can override it or if you want multiple instances then give this coroutine a key!";
}

}  // namespace

// ---- CoroutineWorker ----

CoroutineWorker::CoroutineWorker() {
    // The worker is created inside VorCoroutine::Start, before StartRegistered raises
    // CoroutineStarted, so a new worker already hears of the very routine that caused its
    // creation.
    _started = CoroutineController::CoroutineStarted.Subscribe(this, &CoroutineWorker::OnStarted);
    _finished = CoroutineController::CoroutineFinished.Subscribe(this, &CoroutineWorker::OnFinished);
}

void CoroutineWorker::OnStarted(VorCoroutine& routine) { ActiveCoroutines.push_back(routine.Key); }

void CoroutineWorker::OnFinished(VorCoroutine& routine, bool /*isStopped*/) {
    // Keys are unique among registered routines; the one ending is most often among the newest.
    auto it = std::find(ActiveCoroutines.rbegin(), ActiveCoroutines.rend(), routine.Key);
    if (it != ActiveCoroutines.rend()) ActiveCoroutines.erase(std::next(it).base());
}

CoroutineWorker* CoroutineWorker::Instance() {
    engine::Ref<CoroutineWorker>& slot = WorkerSlot();
    CoroutineWorker* worker = slot.Get();
    // One about to be destroyed would take the routines started now down with it.
    if (worker == nullptr || worker->IsDestroyPending() || worker->Owner().IsDestroyPending()) {
        engine::SceneObject* object = engine::CreateObject("_CoroutineWorker");
        worker = object->AddComponent<CoroutineWorker>();
        slot = worker;
        // Keeps the worker, and with it the routines it owns, through a scene change.
        engine::DontDestroyOnLoad(object);
    }
    return worker;
}

// ---- VorCoroutine ----

VorCoroutine::VorCoroutine(std::string key, engine::Routine routine, FinishedCallback callback)
    : Callback(std::move(callback)), Key(std::move(key)), _routine(std::move(routine)) {}

void VorCoroutine::Start() {
    if (!_started) StartWith(shared_from_this());
}

void VorCoroutine::StartWith(std::shared_ptr<VorCoroutine> self) {
    if (_started) return;
    _started = true;
    _running = true;
    // Stepped by the runner itself from the next frame on, until Stop halts it; the runner keeps this alive.
    auto& runner = engine::Application::Current().Service<engine::RoutineRunner>();
    _handle = runner.StartGuarded(std::move(_routine), CoroutineWorker::Instance(), std::move(self),
                                  [](void* self) { static_cast<VorCoroutine*>(self)->Finish(); });
}

// Halts the stepping only. Removing the entry and raising CoroutineFinished is the job of
// CoroutineController::StopCoroutine, so calling this directly leaves the key registered. The
// flags are set before the halt, so a Finish that follows reports the routine as stopped.
void VorCoroutine::Stop() {
    _running = false;
    _stopped = true;
    if (!engine::Application::HasCurrent()) return;
    // FindService may give null, and then there is nothing to halt.
    if (auto* runner = engine::Application::Current().FindService<engine::RoutineRunner>()) runner->Halt(_handle);
}

// The key is still registered while the callback runs. After a natural end, a start with the same
// key from inside the callback is therefore refused unless it overrides; an override stops this
// routine, _stopped turns true, and OnCoroutineFinished then leaves the new entry alone.
void VorCoroutine::Finish() {
    _running = false;
    // Emptied before the call, so a repeated Finish cannot run the callback twice.
    if (auto callback = std::exchange(Callback, nullptr)) callback(_stopped);
    // The scheduler hears of the end before anyone subscribed to Finished.
    CoroutineController::OnCoroutineFinished(*this, _stopped);
    Finished.Raise(*this, _stopped);
}

// ---- CoroutineController ----

std::shared_ptr<VorCoroutine> CoroutineController::StartCoroutine(engine::Routine routine, bool overrideIfExists,
                                                                  FinishedCallback onFinished) {
    return StartCoroutine(std::move(routine), OptionalKey{}, overrideIfExists, std::move(onFinished));
}

std::shared_ptr<VorCoroutine> CoroutineController::StartCoroutine(engine::Routine routine, const char* key,
                                                                  bool overrideIfExists, FinishedCallback onFinished) {
    // A null pointer means "no key"; constructing a std::string from it would be undefined
    // behaviour.
    return StartCoroutine(std::move(routine), key != nullptr ? OptionalKey(key) : OptionalKey{}, overrideIfExists,
                          std::move(onFinished));
}

std::shared_ptr<VorCoroutine> CoroutineController::StartCoroutine(engine::Routine routine, OptionalKey key,
                                                                  bool overrideIfExists, FinishedCallback onFinished) {
    if (!key) key = GenerateKey(routine);
    std::string& k = *key;
    auto at = Coroutines.lower_bound(k);
    if (at == Coroutines.end() || at->first != k) {
        // Free: registered right where the look found its place, without looking again.
        return StartFree(at, std::move(k), std::move(routine), std::move(onFinished));
    }
    if (!overrideIfExists) {
        Log.Error(AlreadyExists(k));
        return nullptr;
    }
    if (Passes(DebugLevels::Info)) Log.Info("Coroutine already exists! It will be OVERRIDEN! Key: " + k);
    StopCoroutine(k);
    return StartRegistered(std::move(k), std::move(routine), std::move(onFinished));
}

std::shared_ptr<VorCoroutine> CoroutineController::StartRegistered(std::string key, engine::Routine routine,
                                                                   FinishedCallback onFinished) {
    // Reached with a taken key by the keyed DoAfterCondition / DoAfterFixedUpdate, or when a handler of the
    // override's stop registered the key again: refused before anything starts.
    auto at = Coroutines.lower_bound(key);
    if (at != Coroutines.end() && at->first == key) {
        Log.Error(AlreadyExists(key));
        return nullptr;
    }
    return StartFree(at, std::move(key), std::move(routine), std::move(onFinished));
}

std::shared_ptr<VorCoroutine> CoroutineController::StartFree(RegistryPlace at, std::string&& key,
                                                             engine::Routine routine, FinishedCallback onFinished) {
    if (Passes(DebugLevels::Debug)) Log.Debug("Coroutine will be started. Key: " + key);
    auto coroutine = std::allocate_shared<VorCoroutine>(RecycledAllocator<VorCoroutine>{}, key, std::move(routine),
                                                        std::move(onFinished));
    coroutine->StartWith(coroutine);  // a copy of the pointer in hand, rather than one made from the object
    auto& spare = SpareNodes();
    // Starting runs nothing of the routine, so the place found for the key is still its place.
    if (spare.empty()) {
        Coroutines.emplace_hint(at, std::move(key), coroutine);
    } else {
        RegistryNode node = std::move(spare.back());
        spare.pop_back();
        node.key() = std::move(key);
        node.mapped() = coroutine;
        Coroutines.insert(at, std::move(node));
    }
    CoroutineStarted.Raise(*coroutine);
    return coroutine;
}

// Matches by key and not by identity: whichever routine is registered under this routine's key is
// stopped.
void CoroutineController::StopCoroutine(const engine::Routine& routine) {
    if (!routine.Present()) return;
    StopCoroutine(GenerateKey(routine));
}

void CoroutineController::StopCoroutine(std::string_view key) {
    auto it = Coroutines.find(key);
    if (it == Coroutines.end()) {
        Log.Error("Coroutine does NOT exist! Key: " + std::string(key));
        return;
    }
    // The view may point into the entry removed below: the routine's own copy of the key is used after.
    std::shared_ptr<VorCoroutine> coroutine = std::move(it->second);
    coroutine->Stop();
    Unregister(it);
    CoroutineFinished.Raise(*coroutine, true);
    if (Passes(DebugLevels::Debug)) Log.Debug("Coroutine is STOPPED! Key: " + coroutine->Key);
}

void CoroutineController::OnCoroutineFinished(VorCoroutine& routine, bool isStopped) {
    if (isStopped) return;  // the stop already removed the entry and told everyone
    auto it = Coroutines.find(routine.Key);
    if (it == Coroutines.end()) {
        Log.Error("Coroutine does NOT exist! Key: " + routine.Key);
        return;
    }
    // As in StopCoroutine, the key is free again before the handlers run.
    Unregister(it);
    CoroutineFinished.Raise(routine, false);
}

void CoroutineController::RunOnWorker(engine::Routine routine) {
    CoroutineWorker* worker = CoroutineWorker::Instance();
    engine::Application::Current().Service<engine::RoutineRunner>().Start(std::move(routine), worker);
}

void CoroutineController::DoAfterCondition(Predicate predicate, Action action, OptionalKey key) {
    engine::Routine routine = WaitUntil(std::move(predicate), std::move(action));
    if (!key) {
        RunOnWorker(std::move(routine));
        return;
    }
    StartRegistered(std::move(*key), std::move(routine), nullptr);
}

void CoroutineController::DoAfterFixedUpdate(Action action, OptionalKey key, bool ignoreTimeScale) {
    // Read once, at the call. The wait lasts as long as one fixed step and is not tied to the step
    // itself: with a step of 0.02 the action runs after 0.02 seconds.
    const float step = engine::Time::FixedDeltaTime();
    engine::Routine routine = ignoreTimeScale ? WaitInRealtime(step, std::move(action)) : Wait(step, std::move(action));
    if (!key) {
        RunOnWorker(std::move(routine));
        return;
    }
    // The result is dropped, so a refusal because of a taken key shows only in the log.
    StartRegistered(std::move(*key), std::move(routine), nullptr);
}

// Unlike the two helpers above, a keyed call goes through StartCoroutine and so honours
// overrideIfExists; without a key that flag has no effect.
void CoroutineController::DoAfterGivenTime(float time, Action action, OptionalKey key, bool overrideIfExists,
                                           bool ignoreTimeScale) {
    engine::Routine routine = ignoreTimeScale ? WaitInRealtime(time, std::move(action)) : Wait(time, std::move(action));
    if (!key) {
        RunOnWorker(std::move(routine));
        return;
    }
    StartCoroutine(std::move(routine), std::move(key), overrideIfExists, nullptr);
}

bool CoroutineController::IsCoroutineRunning(const engine::Routine& routine) {
    return IsCoroutineRunning(GenerateKey(routine));
}

// An entry alone is not enough, because Finish marks the routine as no longer running before the
// entry is removed.
bool CoroutineController::IsCoroutineRunning(std::string_view key) {
    auto it = Coroutines.find(key);
    return it != Coroutines.end() && it->second->Running();
}

std::string CoroutineController::GenerateKey(const engine::Routine& routine) { return routine.Key(); }

// The action is required: an empty one ends the routine with the runner's logged error.
engine::Routine CoroutineController::Wait(float time, Action action) {
    // Time and action are taken by value, so they live in the routine's frame and survive the
    // wait.
    co_yield engine::WaitForSeconds{time};
    action();
}

engine::Routine CoroutineController::WaitInRealtime(float time, Action action) {
    co_yield engine::WaitForSecondsRealtime{time};
    action();
}

engine::Routine CoroutineController::WaitUntil(Predicate predicate, Action action) {
    co_yield engine::WaitUntil{std::move(predicate)};
    // An empty action is accepted here, unlike in the timed waits; the routine then simply ends
    // once the predicate holds.
    if (action) action();
}

// ---- extension forms ----

std::shared_ptr<VorCoroutine> EnumeratorExtensions::StartCoroutine(engine::Routine routine, bool overrideIfExists,
                                                                   VorCoroutine::FinishedCallback onFinished) {
    return CoroutineController::StartCoroutine(std::move(routine), overrideIfExists, std::move(onFinished));
}

std::shared_ptr<VorCoroutine> EnumeratorExtensions::StartCoroutine(engine::Routine routine,
                                                                   CoroutineController::OptionalKey key,
                                                                   bool overrideIfExists,
                                                                   VorCoroutine::FinishedCallback onFinished) {
    return CoroutineController::StartCoroutine(std::move(routine), std::move(key), overrideIfExists,
                                               std::move(onFinished));
}

std::shared_ptr<VorCoroutine> EnumeratorExtensions::StartCoroutine(engine::Routine routine, const char* key,
                                                                   bool overrideIfExists,
                                                                   VorCoroutine::FinishedCallback onFinished) {
    return CoroutineController::StartCoroutine(std::move(routine), key, overrideIfExists, std::move(onFinished));
}

void EnumeratorExtensions::StopCoroutine(const engine::Routine& routine) {
    CoroutineController::StopCoroutine(routine);
}

// Only the key counts; the routine is there for the call syntax and may be any routine.
void EnumeratorExtensions::StopCoroutine(const engine::Routine& /*routine*/, std::string_view key) {
    CoroutineController::StopCoroutine(key);
}

void ActionExtensions::DoAfterGivenTime(CoroutineController::Action action, float time,
                                        CoroutineController::OptionalKey key) {
    // The fixed arguments mean that a taken key is refused and not overridden, and that the delay
    // ignores the time scale.
    CoroutineController::DoAfterGivenTime(time, std::move(action), std::move(key), false, true);
}

}  // namespace VantorUtilities
