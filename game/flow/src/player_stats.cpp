/*
 * Moves stats between a registry in memory and the preference store. Initialize takes the
 * registry, loads each stored key or writes its default, and starts a routine that saves changed
 * stats every 15 seconds. SaveDirtyStats is the shared save path for that routine and for pause
 * and quit. PopulateFromPrefs and SaveToPrefs both choose the store's type by the stat's kind, so
 * a new kind needs a case in each. TempStats keeps a separate registry that this save path does
 * not touch.
 */
#include "game/flow/player_stats.hpp"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "runtime/coroutine_controller.hpp"

namespace ZelStats {

using VantorUtilities::DebugLevels;
using VantorUtilities::VorLog;

namespace {
struct State {
    // Borrowed, not owned: the registry must outlive its use here. PlayerData holds the one for
    // the player.
    StatRegistry* stats = nullptr;
    VorLog log{"PlayerStats", DebugLevels::Info};
};
State& Player() {
    static State state;
    return state;
}
StatRegistry* g_tempStats = nullptr;
// The registries may be destroyed on a restart, so both pointers are cleared to avoid leaving them
// dangling.
engine::ResetOnRestart g_reset([] {
    Player() = State{};
    g_tempStats = nullptr;
});

// The debug lines are filtered out by the Info level; skip building their texts then.
bool DebugShown() { return VorLog::IsDebugModeOn() && Player().log.DebugLevel <= DebugLevels::Debug; }
// The argument is built before this check runs, so callers with costly texts test DebugShown
// themselves first.
void Debug(const std::string& line) {
    if (DebugShown()) Player().log.Debug(line);
}

// Downcasts a stat to the class its kind implies. A stat that reports Int but is not an IntStat
// throws with its key and type name, instead of being read as the wrong class.
template <class S>
S& Expect(BaseStat& stat, const std::string& key) {
    auto* typed = dynamic_cast<S*>(&stat);
    if (typed == nullptr)
        throw InvalidCastException("Invalid cast: the stat under '" + key + "' holds " + stat.GetStatType().name +
                                   " but is not of the matching stat class.");
    return *typed;
}
}  // namespace

VorLog& PlayerStats::Logger() { return Player().log; }

StatRegistry& PlayerStats::Stats() {
    if (Player().stats == nullptr) throw std::logic_error("PlayerStats is used before PlayerStats::Initialize");
    return *Player().stats;
}

void PlayerStats::Initialize(StatRegistry& stats) {
    engine::PreferenceStore& prefs = engine::Prefs();
    // Set before the loop, because PopulateFromPrefs and SaveToPrefs both look the stat up through
    // Stats.
    Player().stats = &stats;
    for (std::size_t i = 0; i < stats.Count(); ++i) {
        // Copied, since loading may replace the entry while the key is still in use.
        const std::string key = stats.EntryAt(i).key;
        // With 250 stored for a stat whose default is 0, the stat becomes 250; with nothing
        // stored, 0 is written.
        if (prefs.HasKey(key)) {
            PopulateFromPrefs(key);
        } else {
            // The default goes in now, so the key exists from the first launch on.
            SaveToPrefs(key, stats.EntryAt(i).stat->GetStatType());
        }
    }
    // Under the default key: a second Initialize is refused by the scheduler and one save loop runs.
    VantorUtilities::CoroutineController::StartCoroutine(SavePlayerStatsCoroutine(15));
}

bool PlayerStats::HasStat(std::string_view statKey) {
    // Answers false before Initialize, where Stats would throw.
    return Player().stats != nullptr && Player().stats->Contains(statKey);
}

void PlayerStats::SaveDirtyStats() {
    StatRegistry* stats = Player().stats;
    // Pause and quit may arrive before Initialize, and then there is nothing to save.
    if (stats == nullptr) return;
    for (std::size_t i = 0; i < stats->Count(); ++i) {
        const std::string key = stats->EntryAt(i).key;
        const std::shared_ptr<BaseStat> stat = stats->EntryAt(i).stat;
        if (!stat->IsDirty()) continue;
        SaveToPrefs(key, stat->GetStatType());
        // Cleared only after the write, so a stat whose save throws stays dirty and is tried again
        // on a later pass.
        stat->SetIsDirty(false);
        if (DebugShown()) Debug(fmt::format(" {0} stat saved as {1}", key, stat->GetStatType().name));
    }
}

engine::Routine PlayerStats::SavePlayerStatsCoroutine(int waitTime) {
    while (true) {
        SaveDirtyStats();
        // Waits in real time, so saving goes on when game time is slowed or stopped. The first
        // pass runs before the first wait.
        co_yield engine::WaitForSecondsRealtime{static_cast<float>(waitTime)};
    }
}

void PlayerStats::OnAppQuit() { SaveDirtyStats(); }

void PlayerStats::OnPauseStateChanged(bool isPaused) {
    if (isPaused) SaveDirtyStats();
}

// The type T selects the store's getter at compile time. A DateTime is kept as its tick count in a
// long, matching what SaveToPrefs writes; a T without a branch would yield its default value.
template <class T>
T PlayerStats::LoadValueFromPrefs(const std::string& statKey) {
    engine::PreferenceStore& prefs = engine::Prefs();
    T value{};
    if constexpr (std::is_same_v<T, std::int32_t>) value = prefs.GetInt(statKey);
    else if constexpr (std::is_same_v<T, float>) value = prefs.GetFloat(statKey);
    else if constexpr (std::is_same_v<T, std::string>) value = prefs.GetString(statKey);
    else if constexpr (std::is_same_v<T, bool>) value = prefs.GetBool(statKey);
    else if constexpr (std::is_same_v<T, std::int64_t>) value = prefs.GetLong(statKey);
    else if constexpr (std::is_same_v<T, DateTime>) value = DateTime{prefs.GetLong(statKey)};
    if (DebugShown()) {
        if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, DateTime>)
            Debug(fmt::format("Value {0} with key {1} Loaded", ValueText(value), statKey));
        else Debug(fmt::format("Value {0} with Key {1} Loaded", ValueText(value), statKey));
    }
    return value;
}

void PlayerStats::PopulateFromPrefs(const std::string& statKey) {
    Debug("Populating " + statKey);
    StatRegistry& stats = Stats();
    // This shared pointer keeps the old stat alive after Replace drops it from the registry, as
    // its type and bounds are still being read.
    const std::shared_ptr<BaseStat> old = stats.Find(statKey);
    const StatTypeInfo& type = old->GetStatType();
    // Replaced entries are new, clean stats; the bounds come from the registered defaults.
    switch (type.kind) {
        case StatType::Int: {
            // Only the value is stored, so bounds changed in the registered defaults take effect
            // at the next load.
            auto& bounds = Expect<IntStat>(*old, statKey);
            stats.Replace(statKey,
                          std::make_shared<IntStat>(bounds.Min, bounds.Max, LoadValueFromPrefs<std::int32_t>(statKey)));
            return;
        }
        case StatType::Float: {
            auto& bounds = Expect<FloatStat>(*old, statKey);
            stats.Replace(statKey,
                          std::make_shared<FloatStat>(bounds.Min, bounds.Max, LoadValueFromPrefs<float>(statKey)));
            return;
        }
        case StatType::String:
            stats.Replace(statKey, std::make_shared<StringStat>(LoadValueFromPrefs<std::string>(statKey)));
            return;
        case StatType::ObservableList:
        case StatType::ObservableDict:
        case StatType::ObservableModel: {
            // Collections are refilled in place rather than replaced, so the stat object stays the
            // same one. All three kinds are stored as text and must derive from StringStat.
            auto& collection = Expect<StringStat>(*old, statKey);
            collection.Reconstruct(LoadValueFromPrefs<std::string>(statKey));
            // The content has just come from the store, so it does not need saving back.
            collection.SetIsDirty(false);
            return;
        }
        case StatType::Bool:
            stats.Replace(statKey, std::make_shared<BoolStat>(LoadValueFromPrefs<bool>(statKey)));
            return;
        case StatType::Long: {
            auto& bounds = Expect<LongStat>(*old, statKey);
            stats.Replace(
                statKey, std::make_shared<LongStat>(bounds.Min, bounds.Max, LoadValueFromPrefs<std::int64_t>(statKey)));
            return;
        }
        case StatType::DateTime:
            stats.Replace(statKey, std::make_shared<DateStat>(LoadValueFromPrefs<DateTime>(statKey).Ticks));
            return;
        case StatType::Other: break;
    }
    // Reached only for kind Other: the problem is logged and the registered default stays in
    // place.
    Player().log.Error(fmt::format("Wrong Type {0} in default player data dictionary ", type.name));
}

// Writes one stat under its key and leaves the dirty flag to the caller. The value is also kept in
// a variant for the debug line at the end.
void PlayerStats::SaveToPrefs(const std::string& statKey, const StatTypeInfo& type) {
    BaseStat& stat = Stats().At(statKey);
    engine::PreferenceStore& prefs = engine::Prefs();
    StatValue written;
    switch (type.kind) {
        case StatType::Int: {
            auto value = stat.Get<std::int32_t>();
            prefs.SetInt(statKey, value);
            written = value;
            break;
        }
        case StatType::Float: {
            auto value = stat.Get<float>();
            prefs.SetFloat(statKey, value);
            written = value;
            break;
        }
        case StatType::String: {
            auto value = stat.Get<std::string>();
            prefs.SetString(statKey, value);
            written = std::move(value);
            break;
        }
        case StatType::ObservableList:
        case StatType::ObservableDict:
        case StatType::ObservableModel: {
            auto* text = dynamic_cast<StringStat*>(&stat);
            if (text == nullptr) return;
            // Writes the collection's current text, the same form that Reconstruct reads back.
            prefs.SetString(statKey, text->Current);
            // The text can be long, so it is copied only when the debug line will be shown.
            if (DebugShown()) written = text->Current;
            break;
        }
        case StatType::Bool: {
            auto value = stat.Get<bool>();
            prefs.SetBool(statKey, value);
            written = value;
            break;
        }
        case StatType::Long: {
            auto value = stat.Get<std::int64_t>();
            prefs.SetLong(statKey, value);
            written = value;
            break;
        }
        case StatType::DateTime:
        case StatType::Other: {
            // Other shares this case but has no stored form, so a stat that is not a DateTime ends
            // here with a cast exception.
            if (stat.GetStatType().kind != StatType::DateTime) ThrowInvalidCast(stat.GetStatType(), type);
            auto value = stat.Get<DateTime>();
            prefs.SetLong(statKey, value.Ticks);
            written = value;
            break;
        }
    }
    if (DebugShown()) Debug(fmt::format("Value {0} with Key {1} Saved", ValueText(written), statKey));
}

// ---- TempStats ----

void TempStats::Initialize(StatRegistry& stats) { g_tempStats = &stats; }

StatRegistry& TempStats::Stats() {
    // Fails loudly on a wrong call order instead of following a null pointer.
    if (g_tempStats == nullptr) throw std::logic_error("TempStats is used before TempStats::Initialize");
    return *g_tempStats;
}

}  // namespace ZelStats
