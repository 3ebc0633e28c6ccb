#include "engine/application.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "engine/class_state.hpp"
#include "engine/data_folder_lock.hpp"
#include "engine/device.hpp"
#include "engine/log.hpp"

namespace engine {

std::size_t detail::NextServiceSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

namespace {
// Non-owning. Set as construction finishes and cleared as Shutdown finishes, so a new Application
// may be built once the previous one has shut down.
Application* g_current = nullptr;

// Lets a Connection remove its hook through the general subscription interface. The application
// owns this through hookSource_, so it refers back by plain reference.
class FrameHookSource final : public detail::SubscriptionSource {
public:
    explicit FrameHookSource(Application& app) : app_(app) {}
    void Remove(std::uint64_t id) override { app_.RemoveFrameHook(id); }

private:
    Application& app_;
};
}  // namespace

// ---- AssetRegistry ----

void AssetRegistry::Register(std::string name, Factory factory) { factories_[std::move(name)] = std::move(factory); }

bool AssetRegistry::Has(const std::string& name) const { return factories_.count(name) > 0; }

// Logs and returns null for an unregistered name; otherwise the result is whatever the factory
// returns.
SceneObject* AssetRegistry::Instantiate(const std::string& name, Scene& scene, SceneObject* parent) const {
    auto it = factories_.find(name);
    if (it == factories_.end()) {
        Log::Error("Asset not found: " + name);
        return nullptr;
    }
    return it->second(scene, parent);
}

// ---- Application ----

Application::Application(AppConfig config)
    : dataDir_(std::move(config.dataDir)),
      utc_(config.utcClock ? std::move(config.utcClock) : std::make_shared<SystemUtcClock>()),
      seed_(config.seed),
      rng_(config.seed) {
    if (g_current != nullptr) throw std::logic_error("An application is already running in this process.");
    if (!dataDir_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir_, ec);
        if (ec) Log::Error("Cannot create the data directory " + dataDir_ + ": " + ec.message());
        if (config.lockDataDir && !ec) dataLock_ = DataFolderLock::Acquire(dataDir_);
        if (config.logToFile) {
            auto sink = std::make_shared<FileLogSink>((std::filesystem::path(dataDir_) / "hushvale.log").string());
            if (sink->IsOpen()) {
                fileSink_ = sink;
                Log::AddSink(sink);
            }
        }
    }
    if (config.preferences) {
        prefs_ = std::move(config.preferences);
    } else if (dataDir_.empty()) {
        prefs_ = MakeMemoryPreferenceStore();
    } else {
        prefs_ = OpenPreferenceFile((std::filesystem::path(dataDir_) / "prefs.sqlite").string());
    }
    device_ = config.device ? std::move(config.device) : std::make_shared<DesktopDeviceServices>(*prefs_);
    g_current = this;
    detail::g_frameClock = &clock_;
}

Application::~Application() { Shutdown(); }

Application& Application::Current() {
    if (g_current == nullptr) detail::NoApplicationRunning();
    return *g_current;
}

void detail::NoApplicationRunning() { throw std::logic_error("No application is running."); }

bool Application::HasCurrent() { return g_current != nullptr; }

// Ids come from one counter shared by all slots, which is why RemoveFrameHook needs only the id
// and searches every slot.
Connection Application::AddFrameHook(FrameSlot slot, std::function<void()> hook) {
    HookId id = nextHook_++;
    hooks_[slot].push_back({id, std::make_shared<std::function<void()>>(std::move(hook))});
    return Connection(this, &Application::HookSource, id);
}

// Built on first use and then shared by later connections. The void pointer must be the
// Application that AddFrameHook passed in.
std::shared_ptr<detail::SubscriptionSource> Application::HookSource(void* app) {
    auto& self = *static_cast<Application*>(app);
    if (!self.hookSource_) self.hookSource_ = std::make_shared<FrameHookSource>(self);
    return self.hookSource_;
}

void Application::RemoveFrameHook(HookId id) {
    for (auto& [slot, list] : hooks_) {
        for (auto& h : list) {
            if (h.id == id) h.fn.reset();  // compacted after the pass, so a running pass keeps its indices
        }
    }
}

void Application::RunHooks(FrameSlot slot) {
    auto it = hooks_.find(slot);
    if (it == hooks_.end()) return;
    auto& list = it->second;
    // The count is fixed up front, so a hook added to this slot during the pass first runs on the
    // next pass. One removed before its turn is skipped.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto fn = list[i].fn;  // the hook may add hooks and so move the list
        if (fn) (*fn)();
    }
    // Drops the entries that RemoveFrameHook emptied, now that no index is in use.
    std::erase_if(hooks_[slot], [](const Hook& h) { return !h.fn; });
}

void Application::Tick(double realDeltaSeconds) {
    if (shutDown_) return;
    // A negative delta counts as zero, so time never runs backwards.
    const double dt = std::max(0.0, realDeltaSeconds);
    FrameClock& c = clock_;
    c.frameCount++;
    c.unscaledDeltaTime = static_cast<float>(dt);
    c.deltaTime = static_cast<float>(dt * c.timeScale);
    c.unscaledTime += dt;
    c.realtimeSinceStartup += dt;
    c.time += c.deltaTime;
    // The UTC clock is given the real delta, unaffected by time scale.
    utc_->Advance(dt);

    device_->PumpCallbacks();
    RunHooks(FrameSlot::Input);

    // Fixed steps consume scaled time; at time scale 0 none run.
    c.fixedAccumulator += std::min(static_cast<double>(c.deltaTime), static_cast<double>(c.maximumDeltaTime));
    // With a step of 0.02 and 0.05 accumulated, two steps run and 0.01 carries over to the next
    // frame. The cap by maximumDeltaTime above limits how many catch-up steps a long frame can
    // cause.
    const double step = c.fixedDeltaTime;
    if (step > 0.0) {
        const float frameDelta = c.deltaTime;
        // The small tolerance lets a step run when rounding leaves the sum a hair short of it. The
        // remainder can then dip just below zero, hence the clamp after the loop.
        while (c.fixedAccumulator + 1e-9 >= step) {
            c.fixedAccumulator -= step;
            c.fixedTime += step;
            c.fixedStepCount++;
            c.inFixedStep = true;
            // Code in a fixed step reads the fixed step as its delta time; the frame's own value
            // is put back afterwards for the passes below.
            c.deltaTime = c.fixedDeltaTime;
            scene_.RunFixedUpdate();
            RunHooks(FrameSlot::FixedStep);
            c.inFixedStep = false;
            c.deltaTime = frameDelta;
        }
        c.fixedAccumulator = std::max(0.0, c.fixedAccumulator);
    }

    // Routines and tweens run between the update and late update passes, so late update code sees
    // the positions they leave.
    scene_.RunUpdate();
    RunHooks(FrameSlot::Update);
    RunHooks(FrameSlot::Routines);
    RunHooks(FrameSlot::Tweens);
    scene_.RunLateUpdate();
    RunHooks(FrameSlot::LateUpdate);
    RunHooks(FrameSlot::Render);
    RunHooks(FrameSlot::EndOfFrame);
    // Comes after the last hooks, so destroy requests made by them are handled within this tick.
    scene_.ProcessDestroyed();
}

void Application::Pause(bool paused) { scene_.BroadcastPause(paused); }
void Application::Focus(bool focused) { scene_.BroadcastFocus(focused); }
void Application::Quit() { scene_.BroadcastQuit(); }

void Application::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    scene_.DestroyAllNow();
    // A service looked up while another is torn down is built afresh and torn down in turn.
    serviceSlots_.clear();
    while (!services_.empty()) {
        auto last = std::move(services_.back());
        services_.pop_back();
        last.reset();
    }
    hooks_.clear();
    ClassState::ResetAll();
    if (fileSink_) {
        Log::RemoveSink(fileSink_);
        fileSink_.reset();
    }
    if (g_current == this) {
        g_current = nullptr;
        detail::g_frameClock = nullptr;
    }
}

// ---- shorthands ----

SceneObject* CreateObject(std::string name, SceneObject* parent) {
    return Application::Current().GetScene().CreateObject(std::move(name), parent);
}
void Destroy(Object* target) { Application::Current().GetScene().Destroy(target); }
void DontDestroyOnLoad(SceneObject* object) { Application::Current().GetScene().DontDestroyOnLoad(object); }
SceneObject* Instantiate(const std::string& assetName, SceneObject* parent) {
    auto& app = Application::Current();
    return app.Assets().Instantiate(assetName, app.GetScene(), parent);
}
PreferenceStore& Prefs() { return Application::Current().Prefs(); }
DeviceServices& Device() { return Application::Current().Device(); }

// ---- Time ----

void Time::SetTimeScale(float scale) { Application::Current().clock_.timeScale = scale > 0.0f ? scale : 0.0f; }
// Stored as given; zero or less makes later ticks run no fixed steps.
void Time::SetFixedDeltaTime(float step) { Application::Current().clock_.fixedDeltaTime = step; }
UtcClock::TimePoint Time::UtcNow() { return Application::Current().Utc().Now(); }

// ---- Random ----

std::uint64_t RandomSource::Below(std::uint64_t bound) {
    // Returns without drawing, so the generator's sequence does not advance.
    if (bound <= 1) return 0;
    // Rejection sampling: drop the top partial range so every value is equally likely.
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
    // On a smaller scale, with a maximum of 255 and a bound of 10 the limit is 250, and draws of
    // 250 to 255 are repeated.
    std::uint64_t x;
    do {
        x = engine_();
    } while (x >= limit);
    return x % bound;
}

// The upper end is excluded: Range(3, 7) has a span of 4 and yields 3 to 6. An empty or reversed
// range returns min. Widening to 64 bits keeps the span from overflowing for extreme ends.
int RandomSource::Range(int min, int max) {
    if (max <= min) return min;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(Below(span)));
}

std::int64_t RandomSource::Range64(std::int64_t min, std::int64_t max) {
    if (max <= min) return min;
    // Unsigned arithmetic wraps, so a span wider than the signed maximum still comes out right.
    // For -5 to 5 the span is 10, and an offset of 7 wraps round to 2.
    auto span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + Below(span));
}

float RandomSource::Value() {
    // 24 random bits over 2^24 - 1 so both ends of [0, 1] are reachable.
    return static_cast<float>(engine_() >> 40) / static_cast<float>((1u << 24) - 1u);
}

// Unlike the integer form, the upper end is not excluded, and a max below min gives values between
// the two.
float RandomSource::Range(float min, float max) { return min + (max - min) * Value(); }

// Static callers share one generator, so each draw shifts what later callers get from the same
// seed.
RandomSource& Random::Source() { return Application::Current().Rng(); }
int Random::Range(int min, int max) { return Source().Range(min, max); }
float Random::Range(float min, float max) { return Source().Range(min, max); }
float Random::Value() { return Source().Value(); }

}  // namespace engine
