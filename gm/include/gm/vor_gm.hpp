#pragma once
// The management client's static facade: registration with the tracker, its status, the server clock,
// the request builder every other request uses, and the store page.
//
// All of it is class-level state, reset when the application shuts down. Frame thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "engine/http.hpp"
#include "engine/routine.hpp"
#include "gm/game_settings.hpp"
#include "gm/vor_gm_config.hpp"
#include "runtime/json.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorRemoteSettingsProvider;
class VorGmReporting;
class VorGmPlayerProgress;
class VorGmLiveTune;

enum class InitializationStatus {
    Failed = -1,
    NotStarted = 0,
    Initializing = 1,
    RetryingToSolveConnectionProblems = 2,
    WaitingToConnectInternet = 3,
    Initialized = 5,
};

using Parameters = VantorUtilities::JsonDictionary;

// A routine wait that ends when the predicate holds or when its scaled-time budget runs out, whichever
// comes first; once the time is up the predicate is not asked again.
class WaitUntilWithTimeout final : public engine::CustomYieldInstruction {
public:
    WaitUntilWithTimeout(float timeout, std::function<bool()> predicate)
        : _remaining(timeout), _predicate(std::move(predicate)) {}
    bool KeepWaiting() override;

private:
    float _remaining;
    std::function<bool()> _predicate;
};

class VorGm {
public:
    using InitializedAction = std::function<void(const Parameters&, const VorGmGameSettings&)>;
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr double _clientApiVersion = 1.2;
    static constexpr int RetryIntervalInSeconds = 10;
    static constexpr const char* GameSettingsKey = "gameSettings";
    static constexpr const char* ServerTimeKey = "serverTime";
    static constexpr double kFirstTimeoutSeconds = 5.0;
    static constexpr double kRetryTimeoutSeconds = 10.0;

    // Fills the class-level state: the settings, then the services of the client.
    explicit VorGm(VorGmGameSettings gameSettings);

    static engine::StaticEvent<const Parameters&, const VorGmGameSettings&> Initialized;
    static engine::StaticEvent<InitializationStatus> StatusChanged;
    static VantorUtilities::VorLog Log;

    static void Initialize(std::shared_ptr<VorGmConfig> config);
    static bool IsInitialized() { return PlayerId() != 0; }
    static std::int64_t PlayerId();
    static InitializationStatus Status();
    // An equal value does nothing; a change is stored and raised.
    static void SetStatus(InitializationStatus status);
    static TimePoint ServerTimeNow();
    static void DoAfterInitialized(InitializedAction action);
    static void DoAfterInitialized(std::function<void()> action);

    // A new form holding the three common fields.
    static engine::Form CreateRequest();
    // The POST of a form to the tracker endpoint, with its time-out (0: none).
    static engine::HttpRequest CreatePost(const std::string& endpoint, const engine::Form& form, double timeoutSeconds);
    static void OpenStorePage();
    // The store address OpenStorePage opens for this platform and store id.
    static std::string StorePageUrl();

    static VorGmConfig* Config();
    static VorGmGameSettings& GameSettings();
    static const Parameters& CurrentParameters();
    static VorRemoteSettingsProvider& RemoteSettings();
    // Made by the constructor; null before it ran.
    static VorGmReporting* Reporting();
    static VorGmPlayerProgress* PlayerProgress();
    static VorGmLiveTune* LiveTune();

    // Set once at start-up from the build settings (or --tracker); an https address ending in "/tracker".
    static const std::string& VorGmTrackerUrl();
    static void SetVorGmTrackerUrl(std::string url);
    static int SimulatePlatform;

private:
    static engine::Routine InitializeRoutine();
    static void SetServerTime(TimePoint serverTime);
    static void Fail();
};

class VorGmHelper {
public:
    static VantorUtilities::VorLog Log;
    // Whether the answer is a JSON object whose "ServerReturnCode" reads as 0. result holds the object
    // whenever the text was one, also on a failed check; absent when it could not be parsed.
    static bool GetServerResult(std::string_view response, std::optional<Parameters>& result);
};

}  // namespace VantorGM
