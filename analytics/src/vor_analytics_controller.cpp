/*
 * Sends a reported event through one static event to the connectors listening to it, and turns it
 * into what each service takes. Awake creates the connectors before it calls Initialize, because
 * they subscribe to ReportSent only when the initialization event is raised. The engine's service
 * gets an event at once, while the GameAnalytics connector holds its events until the client is
 * initialized and its SDK is set up. The first-level flag lives in the preferences, so it outlasts
 * a run.
 */
#include "analytics/vor_analytics_controller.hpp"

#include <algorithm>

#include "analytics/sdks.hpp"
#include "engine/application.hpp"
#include "engine/preferences.hpp"
#include "gm/vor_gm.hpp"

namespace VantorAnalytics {

using VantorUtilities::DebugLevels;
using VantorUtilities::VorLog;

VorLog VorAnalyticsConnectorBase::Log{"VorAnalyticsConnectorBase", DebugLevels::Debug};
VorLog VorAnalyticsController::_log{"VorAnalyticsController", DebugLevels::Debug};
engine::StaticEvent<const std::string&, std::optional<float>, const AnalyticsParameters&>
    VorAnalyticsController::ReportSent;
engine::StaticEvent<> VorAnalyticsController::AnalyticsControllerInitialized;

// Subscribing here is safe for a virtual call: the handler runs when the hub raises its event,
// after the derived connector is fully built, so the derived InitializeConnector is reached.
VorAnalyticsConnectorBase::VorAnalyticsConnectorBase() {
    _initializeHandler =
        VorAnalyticsController::AnalyticsControllerInitialized.Subscribe([this] { InitializeConnector(); });
}

VorAnalyticsConnectorBase::~VorAnalyticsConnectorBase() = default;

void VorAnalyticsConnectorBase::InitializeConnector() {
    Log.Debug("Connector for " + ConnectorName() + " initializing.");
    // A second initialization of the hub must not make the connector hear every event twice.
    if (!_reportHandler)
        _reportHandler = VorAnalyticsController::ReportSent.Subscribe(
            [this](const std::string& name, std::optional<float> value, const AnalyticsParameters& parameters) {
                // A virtual call, so the event lands in the derived connector's Report, which
                // calls the base one for the log line.
                Report(name, value, parameters);
            });
    Log.Debug(ConnectorName() + " Connector listening...");
}

void VorAnalyticsConnectorBase::Report(const std::string&, std::optional<float>, const AnalyticsParameters&) {
    Log.Debug("Trying to send custom event report with " + ConnectorName());
}

// The base call comes first, so the connector already listens while the SDK waits for the client;
// events arriving in between go to _held.
void VorGameAnalyticsConnector::InitializeConnector() {
    VorAnalyticsConnectorBase::InitializeConnector();
    Log.Debug("Waiting for Game Master to initialize.");
    VantorGM::VorGm::DoAfterInitialized(_life.Guard([this] {
        // Each initialization of the hub queues this action again; only the first one to run sets
        // up the SDK.
        if (_sdkInitialized) return;
        Log.Debug("Game Master initialized. Initializing the SDK.");
        auto& sdk = AnalyticsSdks::GameAnalytics();
        // The player's id is read inside the deferred action, once the client is initialized, and
        // is handed over before Initialize.
        sdk.SetCustomId(std::to_string(VantorGM::VorGm::PlayerId()));
        Log.Debug("Starting  to initialize the SDK");
        Log.Debug("Initializing the GameAnalytics SDK");
        sdk.Initialize();
        _sdkInitialized = true;
        // The flag is already set and the list is emptied before the loop, so an event reported
        // while the held ones go out is sent directly and cannot change the list being walked.
        // Held events leave in the order they came.
        for (const auto& [name, parameters] : std::exchange(_held, {})) Send(name, parameters);
    }));
}

void VorGameAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                       const AnalyticsParameters& parameters) {
    VorAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    if (_sdkInitialized) {
        Send(eventName, parameters);
    } else {
        // Keeps copies, since the references are good only for this call. The value is not kept
        // because Send has no use for it.
        _held.emplace_back(eventName, parameters);
    }
}

// The id is built when the event is sent, so held and direct events are mapped the same way.
void VorGameAnalyticsConnector::Send(const std::string& eventName, const AnalyticsParameters& parameters) {
    const std::string id = VorAnalyticsController::MapDictionaryToHierarchyString(eventName, parameters);
    Log.Debug("Game Analytics sending New Design Event");
    AnalyticsSdks::GameAnalytics().NewDesignEvent(id);
}

// Asks the service on each call, so the name follows whichever service is installed at that
// moment.
std::string VorEngineAnalyticsConnector::ConnectorName() const {
    return AnalyticsSdks::EngineAnalytics().DisplayName();
}

void VorEngineAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                         const AnalyticsParameters& parameters) {
    VorAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    Log.Debug("New custom event: " + eventName);
    // The parameters pass on whole, without the limit of four; absent ones stay absent.
    AnalyticsSdks::EngineAnalytics().CustomEvent(eventName, parameters);
}

VorAnalyticsController::~VorAnalyticsController() = default;

void VorAnalyticsController::Awake() {
    engine::DontDestroyOnLoad(&Owner());
    // Both connectors must exist before Initialize below, or they would miss the event that makes
    // them listen.
    _vantorAnalyticsConnectors[SupportedAnalyticsTools::EngineAnalytics] =
        std::make_unique<VorEngineAnalyticsConnector>();
    _vantorAnalyticsConnectors[SupportedAnalyticsTools::GameAnalytics] = std::make_unique<VorGameAnalyticsConnector>();
    Initialize();
}

// Null when the tool has no connector, as before Awake. The controller keeps ownership of the
// returned connector.
const VorAnalyticsConnectorBase* VorAnalyticsController::Connector(SupportedAnalyticsTools tool) const {
    auto it = _vantorAnalyticsConnectors.find(tool);
    return it == _vantorAnalyticsConnectors.end() ? nullptr : it->second.get();
}

void VorAnalyticsController::Initialize() {
    _log.Debug("Initializing the controller.");
    // The older key is only read and stays in place, so every initialization sets the new flag to
    // 1 again, with the same result.
    if (engine::Prefs().HasKey(_olderFirstLevelCompletedKey)) {
        _log.Debug("Replacing facebook level completed key.");
        SetFirstLevelCompleted(true);
    }
    // Registered before the raise below makes the GameAnalytics connector register its SDK setup.
    VantorGM::VorGm::DoAfterInitialized([] {
        const auto* config = VantorGM::VorGm::Config();
        if (config != nullptr && config->IsFirstSession()) Report("FirstOpen");
    });
    AnalyticsControllerInitialized.Raise();
}

void VorAnalyticsController::Report(const std::string& eventName, std::optional<float> valueToSum,
                                    const AnalyticsParameters& parameters) {
    ReportSent.Raise(eventName, valueToSum, parameters);
}

void VorAnalyticsController::ReportFirstLevelCompleted() {
    if (FirstLevelCompleted()) return;
    // Stored before the report, so a handler that calls back in here finds the flag set and the
    // event is not sent twice.
    SetFirstLevelCompleted(true);
    Report("FirstLevelCompleted");
}

// A missing key reads as 0, which means not completed.
bool VorAnalyticsController::FirstLevelCompleted() { return engine::Prefs().GetInt(_firstLevelCompletedKey, 0) == 1; }

void VorAnalyticsController::SetFirstLevelCompleted(bool value) {
    engine::Prefs().SetInt(_firstLevelCompletedKey, value ? 1 : 0);
}

std::string VorAnalyticsController::MapDictionaryToHierarchyString(const std::string& eventName,
                                                                   const AnalyticsParameters& parameters) {
    std::string id = eventName;
    if (!parameters) return id;
    if (parameters->empty()) {
        _log.Debug("You have tried to send an event with empty parameters dictionary in " + eventName +
                   " event. You either forgot to add keys in that dictionary, or unnecessarily added that parameter "
                   "variable.");
        return id;
    }
    // With six parameters the count is min(4, 6) = 4: the first four in insertion order join the
    // id and the last two are left out. With two, both are used.
    const std::size_t count = std::min<std::size_t>(4, parameters->size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [key, value] = (*parameters)[i];
        id += ":" + key + "_" + VantorUtilities::Json::TextForm(value);
    }
    return id;
}

}  // namespace VantorAnalytics
