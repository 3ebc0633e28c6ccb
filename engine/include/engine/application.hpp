#pragma once
// The application: one scene, the frame loop, the clocks, and the platform services.
//
// A frame, as Tick(dt) runs it:
//   Input → FixedStep (zero or more fixed steps) → starts and Update → Routines → Tweens →
//   LateUpdate → Render → EndOfFrame → deferred destruction
// Frame hooks let the layers above plug into their slot (routines, tweens, the front end's drawing).
// Hooks of the FixedStep slot run once per fixed step, after the components' FixedUpdate.
// Hooks run in the order they were added. Removing a hook is safe at any time, also from inside a hook
// during a pass (itself or another one of any slot): a removed hook is never called again, not even
// later in the same pass. A hook added during a pass of its own slot first runs in that slot's next pass.
//
// When deferred operations take effect (frame F is the frame of the call):
//   Destroy(object or component), UnloadNonPersistent   F, after EndOfFrame: OnDisable, OnDestroy, then
//                                                      every Ref reads absent; until then it answers
//   a component's Start                                the next starts pass (before the fixed steps'
//                                                      FixedUpdate or before Update), F or F+1
//   a component enabled during a pass                  that pass skips it; the next pass runs it
//   a tween created                                    the next Tweens slot after the call (F when made
//                                                      before it, F+1 from a tween callback or later)
//   DelayedCall's callback                             from a Tweens slot, never inside the call
//   a routine started                                  at once, up to its first yield (see routine.hpp)
//   Time::SetTimeScale                                 the next Tick (F+1); frame F keeps its delta time
//   Time::SetFixedDeltaTime                            the next fixed steps (F's own when set in Input)
//   RequestQuit                                        the front end's loop, after Tick returns
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/preferences.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/subscription.hpp"
#include "engine/time.hpp"

namespace engine {

class DeviceServices;
class DataFolderLock;

namespace detail {
// A small number of its own for each service type, so finding a service is an index, not a look-up.
std::size_t NextServiceSlot();
template <class T>
std::size_t ServiceSlot() {
    static const std::size_t slot = NextServiceSlot();
    return slot;
}
}  // namespace detail

enum class FrameSlot { Input, FixedStep, Update, Routines, Tweens, LateUpdate, Render, EndOfFrame };

struct AppConfig {
    std::string dataDir;                           // empty: no log file, memory preferences unless given
    std::unique_ptr<PreferenceStore> preferences;  // default: "prefs.sqlite" in dataDir
    std::shared_ptr<DeviceServices> device;        // default: the desktop services
    std::shared_ptr<UtcClock> utcClock;            // default: the system clock
    std::uint64_t seed = 0x48757368ULL;
    bool logToFile = true;  // "hushvale.log" in dataDir
    // Takes the data folder for this application (DataFolderLock) before anything is written there;
    // the constructor throws DataFolderInUse when another game holds it.
    bool lockDataDir = true;
};

// Named factories that build object trees ("Levels/Level_Cat", ...).
class AssetRegistry {
public:
    using Factory = std::function<SceneObject*(Scene& scene, SceneObject* parent)>;
    void Register(std::string name, Factory factory);
    bool Has(const std::string& name) const;
    // Logs an error and returns null for an unknown name.
    SceneObject* Instantiate(const std::string& name, Scene& scene, SceneObject* parent = nullptr) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

class Application {
public:
    explicit Application(AppConfig config = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& Current();  // throws std::logic_error when no application runs
    static bool HasCurrent();

    // Advances exactly one frame by dt seconds of real time.
    void Tick(double realDeltaSeconds);

    using HookId = std::uint64_t;
    // The result converts to the hook's id, or into a Subscription that removes the hook when it goes.
    // A hook removed during a pass (by id or by its Subscription) is not called again, not even later
    // in that pass.
    Connection AddFrameHook(FrameSlot slot, std::function<void()> hook);
    void RemoveFrameHook(HookId id);

    void Pause(bool paused);
    void Focus(bool focused);
    // Sends OnApplicationQuit to the components.
    void Quit();
    // Asks the front end to end its frame loop (which then calls Quit and Shutdown).
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // Destroys every object (OnDisable, OnDestroy), then resets all class-level state. Idempotent.
    void Shutdown();

    Scene& GetScene() { return scene_; }
    // Read-only: the frame loop advances it; Time::SetTimeScale and SetFixedDeltaTime change it.
    const FrameClock& Clock() const { return clock_; }
    UtcClock& Utc() { return *utc_; }
    RandomSource& Rng() { return rng_; }
    // The seed the run started with; engine services derive their own random streams from it.
    std::uint64_t Seed() const { return seed_; }
    PreferenceStore& Prefs() { return *prefs_; }
    DeviceServices& Device() { return *device_; }
    AssetRegistry& Assets() { return assets_; }
    const std::string& DataDir() const { return dataDir_; }

    // Per-application engine services (routine runner, tween engine, ...): built on first use with
    // T(Application&), destroyed at Shutdown after the scene's objects and before class-level state
    // is reset, newest first.
    template <class T>
    T& Service() {
        const std::size_t slot = detail::ServiceSlot<T>();
        if (slot < serviceSlots_.size() && serviceSlots_[slot] != nullptr) [[likely]]
            return *static_cast<T*>(serviceSlots_[slot]);
        auto holder = std::shared_ptr<void>(new T(*this), [](void* p) { delete static_cast<T*>(p); });
        T* raw = static_cast<T*>(holder.get());
        if (serviceSlots_.size() <= slot) serviceSlots_.resize(slot + 1, nullptr);
        serviceSlots_[slot] = raw;
        services_.push_back(std::move(holder));
        return *raw;
    }
    template <class T>
    T* FindService() {
        const std::size_t slot = detail::ServiceSlot<T>();
        return slot < serviceSlots_.size() ? static_cast<T*>(serviceSlots_[slot]) : nullptr;
    }

private:
    friend class Time;
    friend struct ::testing_support::EngineAccess;
    void RunHooks(FrameSlot slot);
    static std::shared_ptr<detail::SubscriptionSource> HookSource(void* app);

    std::unique_ptr<DataFolderLock> dataLock_;  // first member: held until everything else is gone
    std::string dataDir_;
    FrameClock clock_;
    std::shared_ptr<UtcClock> utc_;
    std::uint64_t seed_;
    RandomSource rng_;
    std::unique_ptr<PreferenceStore> prefs_;
    std::shared_ptr<DeviceServices> device_;
    std::shared_ptr<class LogSink> fileSink_;
    AssetRegistry assets_;
    struct Hook {
        HookId id;
        std::shared_ptr<std::function<void()>> fn;
    };
    std::map<FrameSlot, std::vector<Hook>> hooks_;
    HookId nextHook_ = 1;
    std::shared_ptr<detail::SubscriptionSource> hookSource_;  // made for the first hook Subscription
    std::vector<void*> serviceSlots_;                         // by detail::ServiceSlot<T>: found without a look-up
    std::vector<std::shared_ptr<void>> services_;
    bool shutDown_ = false;
    bool quitRequested_ = false;
    Scene scene_;  // last member: destroyed first, while the services above still exist
};

// Shorthands for the current application.
SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
void Destroy(Object* target);
void DontDestroyOnLoad(SceneObject* object);
SceneObject* Instantiate(const std::string& assetName, SceneObject* parent = nullptr);
PreferenceStore& Prefs();
DeviceServices& Device();

template <class T>
T* FindFirstObjectOfType(bool includeInactive = false) {
    return Application::Current().GetScene().FindFirstObjectOfType<T>(includeInactive);
}

}  // namespace engine
