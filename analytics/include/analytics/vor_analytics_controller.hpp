#pragma once
// The one place the game reports product events through. An event (name, optional value, optional
// parameters) goes to every connected analytics service: GameAnalytics gets a design event whose id
// carries up to four parameters, the engine's analytics service a custom event with all of them. The hub
// also sends "FirstOpen" on the first launch and "FirstLevelCompleted" once per install.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "runtime/json.hpp"
#include "runtime/vor_log.hpp"

namespace VantorAnalytics {

enum class SupportedAnalyticsTools { GameAnalytics = 0, EngineAnalytics = 1 };

// Absent and empty differ: an empty dictionary is logged as a likely mistake.
using AnalyticsParameters = std::optional<VantorUtilities::JsonDictionary>;

class VorAnalyticsConnectorBase {
public:
    static VantorUtilities::VorLog Log;

    // Listens for the hub's initialization from here on.
    VorAnalyticsConnectorBase();
    virtual ~VorAnalyticsConnectorBase();
    VorAnalyticsConnectorBase(const VorAnalyticsConnectorBase&) = delete;
    VorAnalyticsConnectorBase& operator=(const VorAnalyticsConnectorBase&) = delete;

    virtual std::string ConnectorName() const = 0;
    virtual void InitializeConnector();
    virtual void Report(const std::string& eventName, std::optional<float> valueToSum,
                        const AnalyticsParameters& parameters);

protected:
    // Guards deferred actions, which do nothing once the connector is gone.
    engine::Lifetime _life;

private:
    engine::Subscription _initializeHandler;
    engine::Subscription _reportHandler;
};

// Design events wait for the SDK's initialization, which waits for the management client: the first
// launch's "FirstOpen" is raised the moment the client registers, before the SDK has been set up.
class VorGameAnalyticsConnector final : public VorAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override { return "Game Analytics"; }
    void InitializeConnector() override;
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;

private:
    void Send(const std::string& eventName, const AnalyticsParameters& parameters);

    bool _sdkInitialized = false;
    std::vector<std::pair<std::string, AnalyticsParameters>> _held;
};

class VorEngineAnalyticsConnector final : public VorAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override;
    void Report(const std::string& eventName, std::optional<float> valueToSum,
                const AnalyticsParameters& parameters) override;
};

class VorAnalyticsController final : public engine::Component {
public:
    static engine::StaticEvent<const std::string&, std::optional<float>, const AnalyticsParameters&> ReportSent;
    static engine::StaticEvent<> AnalyticsControllerInitialized;
    static VantorUtilities::VorLog _log;
    static constexpr const char* _firstLevelCompletedKey = "gmFirstLevelCompleted";
    // Written by earlier versions of the game.
    static constexpr const char* _olderFirstLevelCompletedKey = "facebookFirstLevelCompleted";

    ~VorAnalyticsController() override;

    static void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                       const AnalyticsParameters& parameters = std::nullopt);
    static void ReportFirstLevelCompleted();
    static void Initialize();

    // "LevelEnd:level_3:won_True": the name, then at most four "key_value" parts in insertion order.
    static std::string MapDictionaryToHierarchyString(const std::string& eventName,
                                                      const AnalyticsParameters& parameters);

    const VorAnalyticsConnectorBase* Connector(SupportedAnalyticsTools tool) const;

protected:
    void Awake() override;

private:
    static bool FirstLevelCompleted();
    static void SetFirstLevelCompleted(bool value);

    std::map<SupportedAnalyticsTools, std::unique_ptr<VorAnalyticsConnectorBase>> _vantorAnalyticsConnectors;
};

}  // namespace VantorAnalytics
