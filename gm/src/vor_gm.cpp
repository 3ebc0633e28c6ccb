#include "gm/vor_gm.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/device.hpp"
#include "engine/time.hpp"
#include "gm/tracker_requests.hpp"
#include "gm/vor_gm_live_tune.hpp"
#include "gm/vor_gm_player_progress.hpp"
#include "gm/vor_gm_remote_settings.hpp"
#include "gm/vor_gm_reporting.hpp"
#include "runtime/coroutine_controller.hpp"
#include "runtime/date_time_extensions.hpp"
#include "runtime/internet_connection_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

using VantorUtilities::DebugLevels;
using VantorUtilities::FindIn;
using VantorUtilities::Json;

namespace {

// Everything that must vanish on a restart sits in this one struct, so that assigning a fresh
// State clears it. A new field needs a default that means "not initialized yet".
struct State {
    std::int64_t playerId = 0;
    InitializationStatus status = InitializationStatus::NotStarted;
    bool failedOnce = false;
    Parameters parameters;
    VorGmGameSettings gameSettings;
    std::chrono::system_clock::duration serverClientTimeDiff{};
    VorGm::TimePoint serverTime{};
    std::shared_ptr<VorGmConfig> config;
    std::unique_ptr<VorRemoteSettingsProvider> remoteSettings;
    std::unique_ptr<VorGmReporting> reporting;
    std::unique_ptr<VorGmPlayerProgress> playerProgress;
    std::unique_ptr<VorGmLiveTune> liveTune;
    std::string trackerUrl;
    int simulatePlatform = 0;
};

// A function-local static is built on first use, so other static objects may call in during
// startup whatever their order of construction.
State& S() {
    static State state;
    return state;
}

// Replacing the state also destroys the services and the settings provider, which expires the
// provider's alive token. SimulatePlatform lives outside State and needs its own reset.
engine::ResetOnRestart g_reset([] {
    S() = State{};
    VorGm::SimulatePlatform = 0;
});

// Server time beyond this (the year 2200) is not a clock reading; it would also overflow the clock's ticks.
constexpr std::int64_t kLatestServerTimeMs = 7'258'118'400'000;

// "playerId" must be a JSON integer other than 0: a text or a fraction is not an id.
std::optional<std::int64_t> ReadPlayerId(const Parameters& parameters) {
    const auto* value = FindIn(parameters, "playerId");
    const std::int64_t* id = value ? value->AsInteger() : nullptr;
    if (id == nullptr || *id == 0) return std::nullopt;
    return *id;
}

}  // namespace

engine::StaticEvent<const Parameters&, const VorGmGameSettings&> VorGm::Initialized;
engine::StaticEvent<InitializationStatus> VorGm::StatusChanged;
VantorUtilities::VorLog VorGm::Log("VorGm", DebugLevels::Debug);
VantorUtilities::VorLog VorGmHelper::Log("VorGmHelper", DebugLevels::Info);
int VorGm::SimulatePlatform = 0;

// Each call takes one frame's time off the rest and returns true while the wait goes on. The time
// limit is tested first, so it ends the wait even if the predicate would still say no; without a
// predicate this is a plain delay. A single frame longer than the rest ends it at once.
bool WaitUntilWithTimeout::KeepWaiting() {
    _remaining -= engine::Time::DeltaTime();
    if (_remaining <= 0.0f) return false;
    return !(_predicate && _predicate());
}

VorGm::VorGm(VorGmGameSettings gameSettings) {
    // Stored before the services are built, because the last line of the constructor reads
    // PersistentProgressEnabled back from it.
    S().gameSettings = std::move(gameSettings);
    // The old services go first, so their subscriptions are gone before the new ones subscribe.
    S().playerProgress.reset();
    S().liveTune.reset();
    S().reporting.reset();
    S().reporting = std::make_unique<VorGmReporting>();
    S().liveTune = std::make_unique<VorGmLiveTune>();
    S().playerProgress = std::make_unique<VorGmPlayerProgress>(S().gameSettings.PersistentProgressEnabled);
}

std::int64_t VorGm::PlayerId() { return S().playerId; }
InitializationStatus VorGm::Status() { return S().status; }

// Setting the current status again raises no event. The new value is stored first, so a handler
// that asks for Status sees it.
void VorGm::SetStatus(InitializationStatus status) {
    if (S().status == status) return;
    S().status = status;
    StatusChanged.Raise(status);
}

// The difference is device time minus server time, so subtracting it gives the server's clock. If
// the device showed 12:00:10 when the server said 12:00:00, the difference is 10 s, and 12:05:10
// on the device reads as 12:05:00. Before initialization the device's own time is returned.
VorGm::TimePoint VorGm::ServerTimeNow() {
    const TimePoint now = engine::Time::UtcNow();
    return IsInitialized() ? now - S().serverClientTimeDiff : now;
}

VorGmConfig* VorGm::Config() { return S().config.get(); }
VorGmGameSettings& VorGm::GameSettings() { return S().gameSettings; }
const Parameters& VorGm::CurrentParameters() { return S().parameters; }

// Created on first request, so a RemoteVariable can bind before a VorGm object exists. The
// reference is good until the next restart reset.
VorRemoteSettingsProvider& VorGm::RemoteSettings() {
    if (!S().remoteSettings) S().remoteSettings = std::make_unique<VorGmRemoteSettings>();
    return *S().remoteSettings;
}

VorGmReporting* VorGm::Reporting() { return S().reporting.get(); }
VorGmPlayerProgress* VorGm::PlayerProgress() { return S().playerProgress.get(); }
VorGmLiveTune* VorGm::LiveTune() { return S().liveTune.get(); }

const std::string& VorGm::VorGmTrackerUrl() { return S().trackerUrl; }
// Trailing slashes are cut because CreatePost puts its own between the address and the endpoint.
void VorGm::SetVorGmTrackerUrl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    S().trackerUrl = std::move(url);
}

void VorGm::DoAfterInitialized(InitializedAction action) {
    if (IsInitialized()) {
        action(S().parameters, S().gameSettings);
        return;
    }
    Initialized.SubscribeOnce([action = std::move(action)](const Parameters&, const VorGmGameSettings&) {
        action(S().parameters, S().gameSettings);
    });
}

void VorGm::DoAfterInitialized(std::function<void()> action) {
    DoAfterInitialized([action = std::move(action)](const Parameters&, const VorGmGameSettings&) { action(); });
}

// The fields common to all tracker requests. They are present even without a config, with gameId
// then sent as 0.
engine::Form VorGm::CreateRequest() {
    engine::Form form;
    form.Add("clientApiVersion", InvariantNumber(_clientApiVersion));
    form.Add("secretKey", S().config ? S().config->SecretKey() : std::string());
    form.Add("gameId", S().config ? S().config->GameId() : 0);
    return form;
}

// The form is encoded here, so later changes to it do not reach the request.
engine::HttpRequest VorGm::CreatePost(const std::string& endpoint, const engine::Form& form, double timeoutSeconds) {
    engine::HttpRequest request;
    request.url = S().trackerUrl + "/" + endpoint;
    request.body = form.Encode();
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

std::string VorGm::StorePageUrl() {
    // Percent-encoded so that characters in the id cannot change the structure of the link.
    // Android gets the market form and every other platform the App Store form.
    const std::string id = engine::PercentEncode(S().gameSettings.AppStoreId());
    if (engine::Device().Platform() == engine::PlatformKind::Android) return "market://details?id=" + id;
    return "itms-apps://itunes.apple.com/app/id" + id;
}

void VorGm::OpenStorePage() { engine::Device().OpenUrl(StorePageUrl()); }

// Entry point for the game and for the retries from Fail. A missing config or a gameId of 0 stops
// here with an error, without a status change or a retry.
void VorGm::Initialize(std::shared_ptr<VorGmConfig> config) {
    if (IsInitialized()) {
        Log.Error("Already initialized!");
        return;
    }
    S().config = std::move(config);
    if (!S().config || S().config->GameId() == 0) {
        Log.Error("Please change default gameId to a valid value!");
        return;
    }
    using VantorUtilities::InternetConnectionController;
    if (!InternetConnectionController::HasConnection()) SetStatus(InitializationStatus::WaitingToConnectInternet);
    // The start is deferred until a connection is available, so the routine may begin well after
    // this call has returned. That is why it checks IsInitialized again.
    InternetConnectionController::DoAfterConnectionAvailable([] {
        Log.Debug("Initialization is started");
        SetStatus(InitializationStatus::Initializing);
        VantorUtilities::CoroutineController::StartCoroutine(InitializeRoutine());
    });
}

engine::Routine VorGm::InitializeRoutine() {
    if (IsInitialized()) {
        Log.Error("Already initialized!");
        co_return;
    }
    // A local owner keeps the config alive across the suspensions below, even if the shared state
    // is reset meanwhile.
    std::shared_ptr<VorGmConfig> config = S().config;
    if (!config) co_return;
    // On iPhone the advertising id may arrive late, so the request is held back for up to 5
    // seconds. When the time runs out it goes ahead without the id.
    if (engine::Device().Platform() == engine::PlatformKind::IPhone) {
        std::function<bool()> received = [config] { return config->IsAdvertisingIdReceived(); };
        auto wait = std::make_shared<WaitUntilWithTimeout>(5.0f, std::move(received));
        co_yield wait;
    }
    // The level is tested up front so that the long text is not built when nobody would see it.
    if (Log.DebugLevel <= DebugLevels::Debug && VantorUtilities::VorLog::IsDebugModeOn()) {
        Log.Debug(fmt::format(
            "GameId: {}, Platform: {}, DeviceId: {}, AdvertisingId: {}, UserAge: {}, Language: {}, DeviceModel: {}, "
            "DeviceOs: {}",
            config->GameId(), config->PlatformId(), config->DeviceId(), config->AdvertisingId(), config->UserAge(),
            config->Language(), config->DeviceModel(), config->DeviceOs()));
    }
    bool advertiserIdSent = false;
    const engine::Form form = TrackerRequests::InitializeForm(*config, advertiserIdSent);
    Log.Debug("Sending INITIALIZATION request to server: " + S().trackerUrl);
    double timeout = kFirstTimeoutSeconds;
    // After a first failure the status shows a retry and the other time limit applies. Nothing in
    // the routine clears failedOnce, so it holds until a restart.
    if (S().failedOnce) {
        SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
        timeout = kRetryTimeoutSeconds;
    }
    auto operation = engine::Http().Post(CreatePost("initialize", form, timeout));
    co_yield operation;
    Log.Debug("Received initialization response.");
    const engine::HttpResponse& response = operation->Response();

    std::optional<Parameters> parameters;
    std::optional<std::int64_t> playerId;
    // GetServerResult returns true only with a filled dictionary, so parameters may be
    // dereferenced inside this block.
    if (response.status == 200 && VorGmHelper::GetServerResult(response.body, parameters)) {
        playerId = ReadPlayerId(*parameters);
        if (!playerId) Log.Error("Initialization answer has no usable playerId.");
    }
    // Every kind of failure meets here: no connection, a status other than 200, a rejected answer
    // or an unusable id. Up to this point none of the answer has been stored in the shared state.
    if (!playerId) {
        Log.Error(fmt::format("Initialization FAILED!\nresponseCode: {0}\nerror: {1}\ntext: {2}", response.status,
                              response.error, LoggableText(response.body)));
        Fail();
        co_return;
    }

    State& s = S();
    s.parameters = std::move(*parameters);
    s.playerId = *playerId;
    // Without abTestId the config keeps both of its test values. With it, a missing or unreadable
    // group becomes 0.
    if (const auto* ab = FindIn(s.parameters, "abTestId")) {
        config->AbTestId = ParseIntOr(TextForm(*ab), 0);
        const auto* group = FindIn(s.parameters, "abTestGroup");
        config->AbTestGroup = group ? ParseIntOr(TextForm(*group), 0) : 0;
    }
    // Set only after an accepted answer, so a failed attempt does not count the id as delivered.
    if (advertiserIdSent) config->SetIsAdvertisingIdUpdated(true);
    VorGmGameSettings serverSettings;
    const auto* settingsValue = FindIn(s.parameters, GameSettingsKey);
    if (settingsValue != nullptr && VorGmGameSettings::Parse(TextForm(*settingsValue), serverSettings)) {
        s.gameSettings.CopyFrom(serverSettings);
    } else {
        // The tracker always sends the record; without one the build's settings stay in force.
        Log.Error("Initialization answer has no readable gameSettings; the build's settings are kept.");
    }
    if (const auto* serverTime = FindIn(s.parameters, ServerTimeKey)) {
        const std::int64_t ms = ParseInt64Or(TextForm(*serverTime), 0);
        // A text that is not a number was read as 0 and fails this check as well. The clock
        // difference then keeps its old value, zero at first, and registration still completes.
        if (ms > 0 && ms <= kLatestServerTimeMs) {
            SetServerTime(VantorUtilities::DateTimeExtensions::FromUnixTimestamp(ms));
        } else {
            Log.Error("Server time is out of range: " + LoggableText(TextForm(*serverTime)));
        }
    }
    // Raised after parameters, settings and clock are in place, since handlers receive or read
    // them. Listeners to StatusChanged hear of the success after these handlers.
    Initialized.Raise(s.parameters, s.gameSettings);
    SetStatus(InitializationStatus::Initialized);
    Log.Debug("Initialization to GM server completed! PlayerId: " + std::to_string(s.playerId));
}

// The stored difference is positive when the device clock runs ahead of the server.
void VorGm::SetServerTime(TimePoint serverTime) {
    S().serverTime = serverTime;
    S().serverClientTimeDiff = engine::Time::UtcNow() - serverTime;
    const double seconds = std::chrono::duration<double>(S().serverClientTimeDiff).count();
    Log.Info("Server Time is set to " + InvariantGeneralDateTime(ServerTimeNow()) + " Time Difference is " +
             InvariantNumber(seconds));
}

// Schedules a complete new Initialize, including the wait for a connection. Attempts are not
// counted, so this repeats until one succeeds or the config is refused.
void VorGm::Fail() {
    S().failedOnce = true;
    std::shared_ptr<VorGmConfig> config = S().config;
    VantorUtilities::CoroutineController::DoAfterGivenTime(static_cast<float>(RetryIntervalInSeconds),
                                                           [config] { Initialize(config); });
    SetStatus(InitializationStatus::Failed);
}

// True only when the answer is a JSON object whose ServerReturnCode reads as 0. On a rejected
// answer result may still hold the dictionary, so callers must go by the return value.
bool VorGmHelper::GetServerResult(std::string_view response, std::optional<Parameters>& result) {
    auto parsed = Json::Deserialize(response);
    if (!parsed) {
        Log.Error("Response CAN NOT be parsed: " + LoggableText(response));
        result.reset();
        return false;
    }
    result.reset();
    if (auto* map = parsed->AsDictionary()) result = std::move(*map);
    // Stays -1 when the answer is no object or has no code, which keeps that case apart from a
    // real code in the log.
    int code = -1;
    // Looked up after the move into result, because the pointer must refer to the dictionary that
    // lives on.
    const VantorUtilities::JsonValue* raw = result ? FindIn(*result, "ServerReturnCode") : nullptr;
    if (raw != nullptr) {
        std::optional<int> parsedCode = ParseInt(TextForm(*raw));
        // An unreadable code also becomes 0, yet it is no success: the next line demands that
        // parsing worked. The message then shows 0 followed by the raw text, which tells the two
        // apart.
        code = parsedCode.value_or(0);
        if (parsedCode && code == 0) return true;
    }
    std::string message = "Server Error! ServerReturnCode: " + std::to_string(code);
    if (raw != nullptr) message += " result[\"ServerReturnCode\"] = " + LoggableText(TextForm(*raw));
    Log.Error(message);
    return false;
}

}  // namespace VantorGM
