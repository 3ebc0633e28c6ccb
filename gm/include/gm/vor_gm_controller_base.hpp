#pragma once
// The persistent controller of the management client: builds the client at start-up, registers with the
// tracker, relays pause, focus and quit, marks the client ready once the remote settings are, demands an
// update for outdated builds and turns a quality level into the resolution the scene is drawn at.
#include <functional>
#include <optional>

#include "engine/event.hpp"
#include "gm/gm_build_settings.hpp"
#include "gm/remote_variable.hpp"
#include "runtime/singleton_behaviour.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorGmLiveTune;

class VorGmControllerBase : public VantorUtilities::SingletonBehaviour<VorGmControllerBase> {
public:
    explicit VorGmControllerBase(GmBuildSettings settings = {});
    ~VorGmControllerBase() override;

    static engine::StaticEvent<> Initialized;
    static engine::StaticEvent<bool> PauseStateChanged;
    static engine::StaticEvent<bool> FocusStateChanged;
    static engine::StaticEvent<> ApplicationQuit;
    static engine::StaticEvent<> UpdateRequired;
    static engine::StaticEvent<int, int> ResolutionChanged;

    static bool IsInitialized();
    // A change is stored and raises Initialized.
    static void SetIsInitialized(bool value);
    static void DoAfterInitialized(std::function<void()> action);

    // Nothing while unregistered; otherwise whether the server's minimum version is above this build's.
    std::optional<bool> IsUpdateRequired() const;

    static bool IsCustomBuildNumberUsageForced();
    static void SetIsCustomBuildNumberUsageForced(bool value);
    static float CustomBuildNumber();
    static void SetCustomBuildNumber(float value);

    RemoteBool IdfaAuthenticationOnInitialize{"idfaAuthenticationOnInitialize", true};
    VantorUtilities::VorLog Log{"VorGmControllerBase", VantorUtilities::DebugLevels::Debug};

    bool FirstFrame() const { return _firstFrame; }

    virtual void OnQualitySettingsApplied(int level);
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

protected:
    void OnAwake() override;
    void OnDestroy() override;
    void Start() override;

private:
    void TryToInitiateAuthorization();

    int _gameId = 0;
    std::string _secretKey;
    GameSettings _gameSettings;
    std::string _trackerUrl;
    int _simulatePlatform = 0;
    bool _firstFrame = false;
    engine::Subscription _qualitySettingsApplied;  // on the live tuning of the client built at start-up
};

}  // namespace VantorGM
