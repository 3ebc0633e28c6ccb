#pragma once
// The options the in-game debug console offers testers: build information, player and progress values
// edited live, A/B-test controls, two analytics test events and the league table's configuration.
//
// One container, Current, made on first use and dropped when the application ends. OnStartup registers it
// with the console's option registry; the registry reads a value again whenever PropertyChanged names it.
// The player's values change under the container (a won level, a purchase), so it looks at them once a
// frame and announces each that moved.
#include <cstdint>
#include <memory>
#include <string>

#include "debug/debug_game_state.hpp"
#include "engine/debug_option_registry.hpp"
#include "engine/event.hpp"
#include "engine/subscription.hpp"

namespace Hushvale {

class DebugOptions {
public:
    static constexpr const char* kNotInitialized = "Not Initialized yet.";

    static DebugOptions& Current();
    // Registers Current with the console's option registry; a second call in the same run does nothing.
    static void OnStartup();

    // The game's own state, replacing the player-data default; null puts the default back.
    static void SetGameState(std::shared_ptr<DebugGameState> state);

    DebugOptions(const DebugOptions&) = delete;
    DebugOptions& operator=(const DebugOptions&) = delete;
    ~DebugOptions();

    // Raised with the property name, first as the container's own event, then as the standard
    // property-changed notification the console listens to.
    engine::Event<const std::string&> PropertyChangedEvent;
    engine::Event<const std::string&> PropertyChanged;
    void OnPropertyChanged(const std::string& propertyName);

    // "Jenkins Informations"
    std::string ItemName() const;
    std::string BuildNumber() const;
    // One parameter per line.
    std::string BuildParameters() const;

    // "Device Options": deletes every preference, then quits.
    void ClearPreferences();

    // "GamePlay"
    std::string PlayerId() const;
    std::string ConnectedServer() const;
    std::int32_t CurrencyAmount() const;
    void SetCurrencyAmount(std::int32_t value);
    std::int32_t Level() const;
    void SetLevel(std::int32_t value);

    // "AbTest": the management client's assignment; 0 (and writes dropped) before the client exists.
    int ABTestId() const;
    void SetABTestId(int value);
    int ABTestGroup() const;
    void SetABTestGroup(int value);
    // Send the assignment (or 0, 0) to the tracker; only when it took it: delete every preference and quit.
    void UpdateAbTest();
    void ClearAbTest();

    // "AnalyticsTest"
    void SendStringAndIntParameter();
    void SendOnlyStringParameter();

    // "Leaderboard"
    std::string LeagueData() const;
    std::int32_t League() const;
    void SetLeague(std::int32_t value);
    std::int32_t PositionInTheLeague() const;
    void SetPositionInTheLeague(std::int32_t value);

    // Every entry with its category, label, kind and sort priority, bound to this container.
    engine::OptionContainer Options();

private:
    DebugOptions();
    DebugGameState& Game() const;
    void SendAbTest(int abTestId, int abTestGroup);
    static void ClearPreferencesAndQuit();

    void AnnounceChangedPlayerValues();

    engine::Subscription _statusSubscription;
    engine::Subscription _watch;
    std::int32_t _shown[4] = {};  // the player values as last announced, in the order Announce... reads them
};

}  // namespace Hushvale
