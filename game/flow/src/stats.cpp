/*
 * Implements typed reads and writes for the bool, date and string stats. Each access first checks
 * the asked type against the stat's own and throws on a mismatch. A write then goes through
 * Assign, which stores a differing value and marks the stat dirty, and that raises Changed.
 */
#include "game/flow/stats.hpp"

namespace ZelStats {

void BaseStat::SetIsDirty(bool dirty) {
    _isDirty = dirty;
    // Clearing the flag raises nothing, while setting it raises the event even if the stat was
    // already dirty.
    if (dirty && Changed.HasSubscribers()) Changed.Raise();
}

void BaseStat::ValidateType(const StatTypeInfo& type) const {
    if (!(type == GetStatType())) ThrowInvalidCast(GetStatType(), type);
}

namespace {
template <class V>
bool Assign(BaseStat& stat, V& current, V next) {
    if (!detail::Differs(next, current)) return false;
    // Stored before the stat is marked dirty, so subscribers to Changed already read the new
    // value.
    current = std::move(next);
    stat.SetIsDirty(true);
    return true;
}
}  // namespace

StatValue BoolStat::GetValue(const StatTypeInfo& type) const {
    ValidateType(type);
    return Current;
}

bool BoolStat::SetValue(const StatTypeInfo& type, StatValue value) {
    ValidateType(type);
    return Assign(*this, Current, Unpack<bool>(type, value));
}

StatValue DateStat::GetValue(const StatTypeInfo& type) const {
    ValidateType(type);
    return DateTime{Current};
}

bool DateStat::SetValue(const StatTypeInfo& type, StatValue value) {
    ValidateType(type);
    // Clamped before the comparison: with Current already at Max, a later date counts as no change
    // and returns false.
    return Assign(*this, Current, detail::Clamp(Unpack<DateTime>(type, value).Ticks, Min, Max));
}

StatValue StringStat::GetValue(const StatTypeInfo& type) const {
    ValidateType(type);
    return Current;
}

bool StringStat::SetValue(const StatTypeInfo& type, StatValue value) {
    ValidateType(type);
    return Assign(*this, Current, std::move(Unpack<std::string>(type, value)));
}

}  // namespace ZelStats
