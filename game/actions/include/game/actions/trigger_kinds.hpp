#pragma once
// Every trigger kind in one table, one row per TriggerType in the enumeration's order: its button,
// its names in the designer files, its catalogue value, who performs it and how. The button bar,
// the catalogue, the level reader, the items, the streamer and the main step all loop over it, so a
// new kind is a new enumerator and a new row; the checks below refuse a table that misses one.
#include <array>
#include <cstddef>
#include <string_view>

#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/hand_behaviour.hpp"
#include "game/actions/trigger_data.hpp"
#include "game/actions/trigger_performer.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

// Where the streamer puts its own hands while a kind is performed.
enum class TriggerPose {
    Holding,  // on the item's or the microphone's hand targets, standing idle
    Licking,  // on the lick targets, yelling
};

// Who performs a kind: its place in kTriggerPerformers.
enum class TriggerPerformerId : std::size_t { Hands = 0, Tongue = 1 };

// The performers, in the order group operations visit them.
inline constexpr std::array kTriggerPerformers{&HandsPerformer, &TonguePerformer};

// How the hands move while they walk an item's paths.
struct HandMotion {
    HandAnimationType animation = HandAnimationType::Idle;
    float blend = 0.0f;  // normalized cross-fade into the animation
};

// How a kind sounds on the item's material: a strike on each fingertip landing of its clip, or a
// texture at the performer that follows the drag's speed.
enum class TriggerSound { Strikes, ScratchTexture, LickTexture };

struct TriggerKind {
    TriggerType type;
    const char* label;             // the button's text; the button's object is label + "Button"
    const char* key;               // its name in the catalogue and the level files, and the item's anchor and path key
    int slot;                      // place of its button on the bar, counted from the left
    float SelectableData::*value;  // how strongly an item responds, 0..100; null where the catalogue gives none
    TriggerPerformerId performedBy;
    TriggerPose pose;
    // The item's anchors the performer goes to: the hands' points and paths, or the tongue's point.
    HandPathData* (*handData)(BaseItemBehaviour&);
    LickingData* (*tongueData)(BaseItemBehaviour&);
    // The item sets the performer going as soon as the trigger is armed; otherwise the first drag does.
    bool startsWhenArmed;
    HandMotion motion;
    TriggerSound sound;

    // The live performer of the kind, null while there is none.
    TriggerPerformer* Performer() const { return kTriggerPerformers[static_cast<std::size_t>(performedBy)](); }
};

inline constexpr std::array kTriggerKinds{
    TriggerKind{.type = TriggerType::Licking,
                .label = "Lick",
                .key = "lick",
                .slot = 2,
                .value = &SelectableData::_lickValue,
                .performedBy = TriggerPerformerId::Tongue,
                .pose = TriggerPose::Licking,
                .handData = nullptr,
                .tongueData = [](BaseItemBehaviour& item) { return &item._lickingData; },
                .startsWhenArmed = false,
                .motion = {},
                .sound = TriggerSound::LickTexture},
    TriggerKind{.type = TriggerType::Scratching,
                .label = "Scratch",
                .key = "scratch",
                .slot = 1,
                .value = &SelectableData::_scratchValue,
                .performedBy = TriggerPerformerId::Hands,
                .pose = TriggerPose::Holding,
                .handData = [](BaseItemBehaviour& item) -> HandPathData* { return &item._scratchingData; },
                .tongueData = nullptr,
                .startsWhenArmed = true,
                .motion = {HandAnimationType::Scratch, 10.0f},
                .sound = TriggerSound::ScratchTexture},
    TriggerKind{.type = TriggerType::Tapping,
                .label = "Tap",
                .key = "tap",
                .slot = 0,
                .value = &SelectableData::_tapValue,
                .performedBy = TriggerPerformerId::Hands,
                .pose = TriggerPose::Holding,
                .handData = [](BaseItemBehaviour& item) -> HandPathData* { return &item._tappingData; },
                .tongueData = nullptr,
                .startsWhenArmed = true,
                .motion = {HandAnimationType::Tap, 0.1f},
                .sound = TriggerSound::Strikes},
};

// The row of a kind; the type must be one of the enumeration's values.
constexpr const TriggerKind& TriggerKindOf(TriggerType type) { return kTriggerKinds[static_cast<std::size_t>(type)]; }

// The kinds in the order of their buttons on the bar, from the left.
constexpr std::array<const TriggerKind*, kTriggerKinds.size()> TriggerKindsOnBar() {
    std::array<const TriggerKind*, kTriggerKinds.size()> bar{};
    for (const auto& kind : kTriggerKinds) bar[static_cast<std::size_t>(kind.slot)] = &kind;
    return bar;
}

// The performers that exist now, each looked up once, in kTriggerPerformers order; null where there is none.
inline std::array<TriggerPerformer*, kTriggerPerformers.size()> LiveTriggerPerformers() {
    std::array<TriggerPerformer*, kTriggerPerformers.size()> live{};
    for (std::size_t i = 0; i < live.size(); ++i) live[i] = kTriggerPerformers[i]();
    return live;
}

namespace detail {
// A value is an enumerator when the compiler spells it by name; any other value it spells as a cast.
template <auto V>
constexpr bool IsEnumerator() {
    constexpr std::string_view name = __PRETTY_FUNCTION__;
    constexpr auto at = name.rfind("V = ");
    static_assert(at != std::string_view::npos, "this compiler spells template arguments differently");
    return name[at + 4] != '(';
}

// The number of enumerators numbered 0, 1, 2... without a gap.
template <class E, std::size_t N = 0>
constexpr std::size_t EnumeratorCount() {
    if constexpr (IsEnumerator<static_cast<E>(N)>()) return EnumeratorCount<E, N + 1>();
    else return N;
}

constexpr bool RowsFollowTheEnumeration() {
    for (std::size_t i = 0; i < kTriggerKinds.size(); ++i)
        if (static_cast<std::size_t>(kTriggerKinds[i].type) != i) return false;
    return true;
}

constexpr bool SlotsFillTheBar() {
    std::array<int, kTriggerKinds.size()> seen{};
    for (const auto& kind : kTriggerKinds) {
        if (kind.slot < 0 || static_cast<std::size_t>(kind.slot) >= seen.size()) return false;
        if (seen[static_cast<std::size_t>(kind.slot)]++ != 0) return false;
    }
    return true;
}

constexpr bool EveryRowIsComplete() {
    for (const auto& kind : kTriggerKinds) {
        if (static_cast<std::size_t>(kind.performedBy) >= kTriggerPerformers.size()) return false;
        if (kind.label == nullptr || kind.key == nullptr) return false;
        // Which anchors a row gives is checked by the tests: a sanitized build does not compare
        // function addresses at compile time.
    }
    return true;
}
}  // namespace detail

static_assert(kTriggerKinds.size() == detail::EnumeratorCount<TriggerType>(), "one row per TriggerType");
static_assert(kTriggerPerformers.size() == detail::EnumeratorCount<TriggerPerformerId>(), "one getter per performer");
static_assert(detail::RowsFollowTheEnumeration(), "rows in the order of TriggerType");
static_assert(detail::SlotsFillTheBar(), "every kind has its own place on the button bar");
static_assert(detail::EveryRowIsComplete(), "every kind names its performer and its names");

}  // namespace Hushvale
