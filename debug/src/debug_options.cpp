/*
 * Offers one table of named entries whose reads and writes go through a single container to the
 * game state, the build information or the management client. Nothing shown is cached for display:
 * each read fetches the live value, and a change is made known by raising the entry's name.
 * Setters raise it themselves, a status change of the client raises the names tied to it, and an
 * end-of-frame hook catches player values that moved elsewhere. The container, the game state and
 * the registration flag sit in one file-local State, so a single assignment resets them together.
 */
#include "debug/debug_options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "debug/build_info.hpp"
#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/log.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_reporting.hpp"

namespace Hushvale {

namespace {

struct State {
    std::unique_ptr<DebugOptions> current;
    // Null means the default is wanted; Game() fills it at the next use.
    std::shared_ptr<DebugGameState> game;
    bool registered = false;
};

// A function-local static is built on the first call, so the state exists even when another file's
// static initialisation asks for it first.
State& S() {
    static State state;
    return state;
}

// Clearing the registered flag along with the container lets the next OnStartup register a new
// container.
const engine::ResetOnRestart reset_([] { S() = State{}; });

}  // namespace

DebugOptions& DebugOptions::Current() {
    // The constructor is private, so std::make_unique cannot reach it. The pointer stays null
    // until the constructor returns; calling Current() from inside it would start building another
    // container.
    if (!S().current) S().current.reset(new DebugOptions());
    return *S().current;
}

void DebugOptions::OnStartup() {
    if (S().registered) return;
    S().registered = true;
    engine::DebugOptionRegistry::AddOptions(Current().Options());
}

void DebugOptions::SetGameState(std::shared_ptr<DebugGameState> state) {
    S().game = std::move(state);
    // The values last announced are left alone, so the next frame check also names each player
    // value that differs under the new state.
    if (S().current) S().current->OnPropertyChanged({});
}

DebugOptions::DebugOptions() {
    // Registration brings the player id and the A/B assignment.
    _statusSubscription = VantorGM::VorGm::StatusChanged.Subscribe([this](VantorGM::InitializationStatus) {
        // These four are outside the per-frame comparison, so each status change announces them
        // all without checking which one moved.
        for (const char* name : {"PlayerId", "ABTestId", "ABTestGroup", "ConnectedServer"}) OnPropertyChanged(name);
    });
    const DebugGameState& game = Game();
    const std::int32_t now[4] = {game.CurrencyAmount(), game.PlayerLevel(), game.LeaderboardLeagueIndex(),
                                 game.LeaderboardPosition()};
    // Starting from the present values keeps the first frame check quiet unless something really
    // changed.
    std::copy(std::begin(now), std::end(now), std::begin(_shown));
    if (engine::Application::HasCurrent()) {
        // The hook is added only if an application exists at this moment; without it, changes made
        // outside the setters are not noticed.
        _watch = engine::Application::Current().AddFrameHook(engine::FrameSlot::EndOfFrame,
                                                             [this] { AnnounceChangedPlayerValues(); });
    }
}

// Compares a snapshot with the values last announced. If currency goes from 100 to 150, the first
// check stores 150 and raises "CurrencyAmount", and the next finds them equal and stays silent.
// The setters do not touch the stored values, so an edit from the console is announced at once and
// again by this check.
void DebugOptions::AnnounceChangedPlayerValues() {
    const DebugGameState& game = Game();
    const std::int32_t now[4] = {game.CurrencyAmount(), game.PlayerLevel(), game.LeaderboardLeagueIndex(),
                                 game.LeaderboardPosition()};
    // Must keep the order of the snapshot here and in the constructor, and use the entry names
    // given in Options(), since the console looks values up by these names.
    static constexpr const char* kNames[4] = {"CurrencyAmount", "Level", "League", "PositionInTheLeague"};
    for (int i = 0; i < 4; ++i) {
        if (now[i] == _shown[i]) continue;
        _shown[i] = now[i];
        OnPropertyChanged(kNames[i]);
    }
}

// Members go in reverse order of declaration, so the subscriptions, whose callbacks use this
// object, end before the events they raise.
DebugOptions::~DebugOptions() = default;

void DebugOptions::OnPropertyChanged(const std::string& propertyName) {
    PropertyChangedEvent.Raise(propertyName);
    PropertyChanged.Raise(propertyName);
}

// The reference holds only until the state is replaced, so callers fetch it anew for each use
// instead of storing it.
DebugGameState& DebugOptions::Game() const {
    if (!S().game) S().game = std::make_shared<PlayerDataGameState>();
    return *S().game;
}

// ---- build information ----

std::string DebugOptions::ItemName() const { return std::string(BuildInfo::ItemName); }
std::string DebugOptions::BuildNumber() const { return std::string(BuildInfo::BuildNumber); }

std::string DebugOptions::BuildParameters() const {
    std::string text(BuildInfo::BuildParameters);
    // Every comma becomes a line break, even one inside a value: "a=1,b=2" is shown as two lines.
    for (char& c : text)
        if (c == ',') c = '\n';
    return text;
}

// ---- device ----

void DebugOptions::ClearPreferencesAndQuit() {
    engine::Log::Warning("Debug options: deleting every preference and quitting.");
    engine::Prefs().DeleteAll();
    engine::Application::Current().RequestQuit();
}

void DebugOptions::ClearPreferences() { ClearPreferencesAndQuit(); }

// ---- game play ----

std::string DebugOptions::PlayerId() const {
    const std::int64_t id = VantorGM::VorGm::PlayerId();
    // An id of 0 counts as not yet assigned.
    return id == 0 ? kNotInitialized : std::to_string(id);
}

std::string DebugOptions::ConnectedServer() const { return "GM : " + VantorGM::VorGm::VorGmTrackerUrl(); }

std::int32_t DebugOptions::CurrencyAmount() const { return Game().CurrencyAmount(); }
void DebugOptions::SetCurrencyAmount(std::int32_t value) {
    Game().SetCurrencyAmount(value);
    // Raised even when the write was dropped, so the console reads the stored value again: 500
    // entered before the player data is ready goes back to 0.
    OnPropertyChanged("CurrencyAmount");
}

std::int32_t DebugOptions::Level() const { return Game().PlayerLevel(); }
void DebugOptions::SetLevel(std::int32_t value) {
    Game().SetPlayerLevel(value);
    OnPropertyChanged("Level");
}

// ---- A/B test ----

namespace {

// One A/B-test field of the running management client's configuration; 0 while it is not running.
int ConfigValue(int VantorGM::VorGmConfig::*field) {
    const auto* config = VantorGM::VorGm::Config();
    return config ? config->*field : 0;
}

void SetConfigValue(int VantorGM::VorGmConfig::*field, int value, const char* name) {
    if (auto* config = VantorGM::VorGm::Config()) {
        // Changes only the client's configuration in memory; the tracker hears of it when
        // UpdateAbTest sends it.
        config->*field = value;
    } else {
        engine::Log::Warning(fmt::format("Debug options: the management client is not running; {0} stays 0.", name));
    }
}

}  // namespace

int DebugOptions::ABTestId() const { return ConfigValue(&VantorGM::VorGmConfig::AbTestId); }

void DebugOptions::SetABTestId(int value) {
    SetConfigValue(&VantorGM::VorGmConfig::AbTestId, value, "ABTestId");
    OnPropertyChanged("ABTestId");
}

int DebugOptions::ABTestGroup() const { return ConfigValue(&VantorGM::VorGmConfig::AbTestGroup); }

void DebugOptions::SetABTestGroup(int value) {
    SetConfigValue(&VantorGM::VorGmConfig::AbTestGroup, value, "ABTestGroup");
    OnPropertyChanged("ABTestGroup");
}

void DebugOptions::SendAbTest(int abTestId, int abTestGroup) {
    // The configuration can exist before the client is initialised; edits are then kept but not
    // sent.
    if (VantorGM::VorGm::Config() == nullptr || !VantorGM::VorGm::IsInitialized()) {
        engine::Log::Warning("Debug options: the management client is not registered; the A/B test is unchanged.");
        return;
    }
    // Only a change the tracker took may wipe the device; a failed send changes nothing.
    VantorGM::VorGmReporting::UpdateAbTestAttributes(abTestId, abTestGroup, [](bool success) {
        if (success) ClearPreferencesAndQuit();
    });
}

void DebugOptions::UpdateAbTest() { SendAbTest(ABTestId(), ABTestGroup()); }
// Sends zeros without touching the local configuration, so after a failed send the entries still
// show the old assignment.
void DebugOptions::ClearAbTest() { SendAbTest(0, 0); }

// ---- analytics ----

void DebugOptions::SendStringAndIntParameter() {
    // The 33 is passed as a number, giving the event one parameter of each type.
    Game().Report("Test Event 1", engine::Json{{"TestKey1", "TestValue1"}, {"TestKey2", 33}});
}

void DebugOptions::SendOnlyStringParameter() {
    Game().Report("Test Event 2", engine::Json{{"TestKey1", "TestValue1"}, {"TestKey2", "TestValue2"}});
}

// ---- leaderboard ----

std::string DebugOptions::LeagueData() const {
    const auto leagues = Game().GameOverLeagues();
    // No league table and an empty one both give empty text.
    if (!leagues) return {};
    std::string text;
    for (const DebugLeagueEntry& league : *leagues) {
        text += "\nLeague Name: " + league.name;
        text += fmt::format("\nTotal Competitors: {0}", league.playerCount);
        text += fmt::format("\nMin Progress: {0}", league.minProgress);
        // The closing line break, with the one that opens the next league, leaves a blank line
        // between two leagues.
        text += fmt::format("\nMax Progress: {0}\n", league.maxProgress);
    }
    return text;
}

std::int32_t DebugOptions::League() const { return Game().LeaderboardLeagueIndex(); }
void DebugOptions::SetLeague(std::int32_t value) {
    Game().SetLeaderboardLeagueIndex(value);
    OnPropertyChanged("League");
}

std::int32_t DebugOptions::PositionInTheLeague() const { return Game().LeaderboardPosition(); }
void DebugOptions::SetPositionInTheLeague(std::int32_t value) {
    Game().SetLeaderboardPosition(value);
    OnPropertyChanged("PositionInTheLeague");
}

// ---- the registry's view ----

engine::OptionContainer DebugOptions::Options() {
    using engine::OptionEntry;
    using engine::OptionKind;
    engine::OptionContainer container;
    // Points into this container, and the entries below capture it by address, so none of them may
    // be used after it is destroyed.
    container.propertyChanged = &PropertyChanged;
    auto& entries = container.entries;
    const auto text = [&](std::string category, std::string name, std::string (DebugOptions::*read)() const) {
        OptionEntry e;
        e.category = std::move(category);
        e.name = std::move(name);
        e.kind = OptionKind::Text;
        e.readText = [this, read] { return (this->*read)(); };
        entries.push_back(std::move(e));
    };
    // The accessors are generic because some use std::int32_t and others int.
    const auto integer = [&](std::string category, std::string name, auto read, auto write,
                             std::optional<int> sort = std::nullopt) {
        OptionEntry e;
        e.category = std::move(category);
        e.name = std::move(name);
        e.kind = OptionKind::Integer;
        e.sortPriority = sort;
        e.readInt = [this, read] { return static_cast<int>((this->*read)()); };
        e.writeInt = [this, write](int value) { (this->*write)(value); };
        entries.push_back(std::move(e));
    };
    const auto action = [&](std::string category, std::string name, std::string label, void (DebugOptions::*run)(),
                            bool confirm, std::optional<int> sort = std::nullopt) {
        OptionEntry e;
        e.category = std::move(category);
        e.name = std::move(name);
        e.label = std::move(label);
        e.kind = OptionKind::Action;
        e.sortPriority = sort;
        e.needsConfirmation = confirm;
        e.invoke = [this, run] { (this->*run)(); };
        entries.push_back(std::move(e));
    };

    text("Jenkins Informations", "ItemName", &DebugOptions::ItemName);
    text("Jenkins Informations", "BuildNumber", &DebugOptions::BuildNumber);
    text("Jenkins Informations", "BuildParameters", &DebugOptions::BuildParameters);
    action("Device Options", "ClearPreferences", "", &DebugOptions::ClearPreferences, true);
    text("GamePlay", "PlayerId", &DebugOptions::PlayerId);
    text("GamePlay", "ConnectedServer", &DebugOptions::ConnectedServer);
    integer("GamePlay", "CurrencyAmount", &DebugOptions::CurrencyAmount, &DebugOptions::SetCurrencyAmount);
    integer("GamePlay", "Level", &DebugOptions::Level, &DebugOptions::SetLevel);
    // Only the A/B entries carry a sort priority, 4 to 7, placing both values ahead of the actions
    // that send them.
    integer("AbTest", "ABTestId", &DebugOptions::ABTestId, &DebugOptions::SetABTestId, 4);
    integer("AbTest", "ABTestGroup", &DebugOptions::ABTestGroup, &DebugOptions::SetABTestGroup, 5);
    action("AbTest", "UpdateAbTest", "Update AbTest", &DebugOptions::UpdateAbTest, true, 6);
    action("AbTest", "ClearAbTest", "Clear AbTest", &DebugOptions::ClearAbTest, true, 7);
    // No confirmation here, unlike the three actions that can delete the preferences and quit.
    action("AnalyticsTest", "SendStringAndIntParameter", "", &DebugOptions::SendStringAndIntParameter, false);
    action("AnalyticsTest", "SendOnlyStringParameter", "", &DebugOptions::SendOnlyStringParameter, false);
    text("Leaderboard", "LeagueData", &DebugOptions::LeagueData);
    integer("Leaderboard", "League", &DebugOptions::League, &DebugOptions::SetLeague);
    integer("Leaderboard", "PositionInTheLeague", &DebugOptions::PositionInTheLeague,
            &DebugOptions::SetPositionInTheLeague);
    return container;
}

}  // namespace Hushvale
