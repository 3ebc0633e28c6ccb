#include "gm/vor_gm_controller_base.hpp"

#include <cmath>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/looks.hpp"
#include "engine/preferences.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "gm/vor_gm_live_tune.hpp"
#include "gm/vor_remote_settings_provider.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

namespace {
// One flag for the whole process, shared by all controller instances. It is cleared on an engine
// restart so that the next start raises Initialized again.
bool g_isInitialized = false;
engine::ResetOnRestart g_reset([] { g_isInitialized = false; });

// "VorGmController" for "VantorGames::VorGmController".
std::string ShortClassName(const std::type_info& type) {
    std::string name = VantorUtilities::detail::DemangledTypeName(type);
    const std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}
}  // namespace

engine::StaticEvent<> VorGmControllerBase::Initialized;
engine::StaticEvent<bool> VorGmControllerBase::PauseStateChanged;
engine::StaticEvent<bool> VorGmControllerBase::FocusStateChanged;
engine::StaticEvent<> VorGmControllerBase::ApplicationQuit;
engine::StaticEvent<> VorGmControllerBase::UpdateRequired;
engine::StaticEvent<int, int> VorGmControllerBase::ResolutionChanged;

VorGmControllerBase::VorGmControllerBase(GmBuildSettings settings)
    : _gameId(settings.gameId),
      _secretKey(std::move(settings.secretKey)),
      _gameSettings(std::move(settings.gameSettings)),
      _trackerUrl(std::move(settings.trackerUrl)),
      _simulatePlatform(settings.simulatePlatform) {}

VorGmControllerBase::~VorGmControllerBase() = default;

bool VorGmControllerBase::IsInitialized() { return g_isInitialized; }

// Setting the same value again raises nothing. The flag changes before the event, so handlers
// already see the new state.
void VorGmControllerBase::SetIsInitialized(bool value) {
    if (g_isInitialized == value) return;
    g_isInitialized = value;
    Initialized.Raise();
}

void VorGmControllerBase::DoAfterInitialized(std::function<void()> action) {
    if (g_isInitialized) {
        if (action) action();
        return;
    }
    // Initialized is raised for the way back to uninitialized too: that raise leaves the wait in place.
    Initialized.SubscribeOnce([] { return g_isInitialized; },
                              [action = std::move(action)] {
                                  if (action) action();
                              });
}

void VorGmControllerBase::OnAwake() {
    engine::DontDestroyOnLoad(&Owner());
    _firstFrame = true;
    Log.SetComponentName(ShortClassName(typeid(*this)));
    engine::Ref<VorGmControllerBase> self(this);
    VantorUtilities::CoroutineController::DoAfterFixedUpdate([self] {
        if (VorGmControllerBase* c = self.Get()) {
            c->_firstFrame = false;
            c->Log.Debug("First frame finished!");
        }
    });
    VantorUtilities::InternetConnectionController::Initialize();
    // Peers are verified by the HTTP layer for every connection (chain and host name; an undetermined
    // revocation status is not a failure there), so there is no check of our own to install.
    std::string storeId;
    switch (engine::Device().Platform()) {
        case engine::PlatformKind::Android: storeId = engine::Device().ApplicationIdentifier(); break;
        case engine::PlatformKind::IPhone: storeId = _gameSettings.AppStoreId; break;
        default: break;
    }
    VorGm::SetVorGmTrackerUrl(_trackerUrl);
    VorGm::SimulatePlatform = _simulatePlatform;
    const VorGm client(VorGmGameSettings(storeId, _gameSettings.LegacyMarketingEnabled,
                                         _gameSettings.SubscriptionEnabled, _gameSettings.PersistentProgressEnabled));
    (void)client;
    if (VorGmLiveTune* liveTune = VorGm::LiveTune())
        _qualitySettingsApplied =
            liveTune->QualitySettingsApplied.Subscribe(this, &VorGmControllerBase::OnQualitySettingsApplied);
}

void VorGmControllerBase::OnDestroy() {
    // Only from the live tuning it subscribed to; nothing when a newer client has replaced it since.
    _qualitySettingsApplied.Reset();
}

// The flag callback is registered before VorGm::Initialize is called, and the follow-up goes
// through DoAfterInitialized, so it runs whether the settings become ready during this function or
// much later.
void VorGmControllerBase::Start() {
    Log.Debug("Initializing");
    auto config = std::make_shared<VorGmConfig>(_gameId, _secretKey);
    VorGm::RemoteSettings().DoAfterInitialized([] { SetIsInitialized(true); });
    VorGm::Initialize(config);
    engine::Ref<VorGmControllerBase> self(this);
    DoAfterInitialized([self] {
        VorGmControllerBase* c = self.Get();
        if (c == nullptr) return;
        if (c->IdfaAuthenticationOnInitialize) c->TryToInitiateAuthorization();
        // An unknown answer counts as no update needed, so a failed check doesn't raise
        // UpdateRequired.
        if (c->IsUpdateRequired().value_or(false)) {
            c->Log.Error("Min Client Version requirement does NOT satisfied!");
            UpdateRequired.Raise();
        }
    });
}

void VorGmControllerBase::TryToInitiateAuthorization() {
    // The start attempt overrides the interval between attempts, is marked as made at start, and
    // has no callback waiting for its end.
    VorGmIDFAController::TryToInitiateAuthorization(true, true, nullptr);
}

// Gives no value, rather than false, when the client or its config isn't there yet, so callers can
// tell "unknown" from "up to date".
std::optional<bool> VorGmControllerBase::IsUpdateRequired() const {
    if (!VorGm::IsInitialized() || VorGm::Config() == nullptr) {
        Log.Error("Vantor GM is not initialized yet!");
        return std::nullopt;
    }
    const float client = VorGm::Config()->ClientVersion();
    const float minimum = VorGm::GameSettings().MinClientVersion();
    Log.Debug("ClientVersion: " + InvariantNumber(client));
    Log.Debug("MinClientVersion: " + InvariantNumber(minimum));
    // Equal versions pass: with a minimum of 1.4, client 1.4 needs no update and client 1.3 does.
    return minimum > client;
}

void VorGmControllerBase::OnApplicationPause(bool paused) {
    Log.Debug(std::string("OnApplicationPause: ") + (paused ? "True" : "False"));
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Pause event.");
        return;
    }
    // Written on going to the background, not on return, and before the event so that handlers
    // read the new date.
    if (paused && VorGm::Config() != nullptr) VorGm::Config()->SetLastActiveAt(engine::Time::UtcNow());
    PauseStateChanged.Raise(paused);
}

void VorGmControllerBase::OnApplicationFocus(bool focused) {
    Log.Debug(std::string("OnApplicationFocus: ") + (focused ? "True" : "False"));
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Focus event.");
        return;
    }
    FocusStateChanged.Raise(focused);
}

void VorGmControllerBase::OnApplicationQuit() {
    // Quitting saves the date here as well, so it doesn't depend on a pause call having come
    // first.
    if (VorGm::Config() != nullptr) VorGm::Config()->SetLastActiveAt(engine::Time::UtcNow());
    ApplicationQuit.Raise();
}

void VorGmControllerBase::OnQualitySettingsApplied(int level) {
    // The size live tuning started at; before it started, the screen's.
    const VorGmLiveTune* tune = VorGm::LiveTune();
    int initialWidth = tune != nullptr ? tune->InitialWidth() : 0;
    int initialHeight = tune != nullptr ? tune->InitialHeight() : 0;
    if (initialWidth <= 0 || initialHeight <= 0) {
        initialWidth = engine::Device().ScreenWidth();
        initialHeight = engine::Device().ScreenHeight();
    }
    const float multiplier = static_cast<float>(level + 8) / 18.0f;
    Log.Debug("QualitySetting: " + std::to_string(level) + "Multiplier: " + InvariantNumber(multiplier));
    const int width = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialWidth)));
    const int height = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialHeight)));
    // The scene is drawn at this size and scaled up to the screen; the UI keeps the screen's size. The level
    // also chooses which of the renderer's looks are on.
    engine::Device().SetRenderResolution(width, height);
    engine::Application::Current().Service<engine::Looks>().SetQualityLevel(level);
    Log.Debug("Resolution is set. W: " + std::to_string(width) + ", H: " + std::to_string(height));
    if (width != initialWidth || height != initialHeight) {
        Log.Debug("Resolution is changed!");
        ResolutionChanged.Raise(width, height);
    }
}

// A missing setting reads as not forced, and CustomBuildNumber reads as 0 when none was stored.
bool VorGmControllerBase::IsCustomBuildNumberUsageForced() {
    return engine::Prefs().GetInt("IsCustomBuildNumberUsageForced", 0) == 1;
}
void VorGmControllerBase::SetIsCustomBuildNumberUsageForced(bool value) {
    engine::Prefs().SetInt("IsCustomBuildNumberUsageForced", value ? 1 : 0);
}
float VorGmControllerBase::CustomBuildNumber() { return engine::Prefs().GetFloat("CustomBuildNumber", 0.0f); }
void VorGmControllerBase::SetCustomBuildNumber(float value) { engine::Prefs().SetFloat("CustomBuildNumber", value); }

}  // namespace VantorGM
