#pragma once
// The stat kinds of the persistence package: one typed value each, with a dirty flag that tells the
// saver what changed.
//
// Get<T>() returns the value as T (a ListStat returns its live list by reference); Set<T>(value)
// stores it and returns true only when the value actually changed, after clamping the numeric kinds
// into [Min, Max]. Asking for another type than the stat's own throws InvalidCastException and
// changes nothing. Every effective Set makes the stat dirty and raises Changed once.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/event.hpp"
#include "engine/json.hpp"
#include "engine/log.hpp"
#include "game/flow/observable_list.hpp"
#include "game/flow/stat_types.hpp"

namespace ZelStats {

template <class T>
class ListStat;

class BaseStat {
public:
    BaseStat() = default;
    BaseStat(const BaseStat&) = delete;
    BaseStat& operator=(const BaseStat&) = delete;
    virtual ~BaseStat() = default;

    engine::Event<> Changed;

    bool IsDirty() const { return _isDirty; }
    // Raises Changed when the flag is set to true and someone listens.
    void SetIsDirty(bool dirty);

    // T for the scalar kinds, ObservableList<E>& for a ListStat<E>.
    template <class T>
    decltype(auto) Get();
    // Text (std::string, string_view, literals) is taken as std::string.
    template <class T>
    bool Set(const T& value);

    virtual const StatTypeInfo& GetStatType() const = 0;
    // Throws InvalidCastException unless the type is the stat's own.
    virtual void ValidateType(const StatTypeInfo& type) const;

protected:
    // Typed access behind Get/Set for the scalar value types; both validate first.
    virtual StatValue GetValue(const StatTypeInfo& type) const = 0;
    virtual bool SetValue(const StatTypeInfo& type, StatValue value) = 0;

    // The value inside, once ValidateType has accepted the type.
    template <class V>
    V& Unpack(const StatTypeInfo& type, StatValue& value) const {
        V* v = std::get_if<V>(&value);
        if (v == nullptr) ThrowInvalidCast(GetStatType(), type);
        return *v;
    }

    bool _isDirty = false;
};

namespace detail {
template <class V>
bool Differs(const V& a, const V& b) {
    return !(a == b);
}
// NaN is the same value as NaN here, or a stat holding it would save on every set.
inline bool Differs(float a, float b) { return !(a == b) && !(std::isnan(a) && std::isnan(b)); }

template <class V>
V Clamp(V value, V min, V max) {
    if (value < min) return min;
    if (max < value) return max;
    return value;
}
}  // namespace detail

class BoolStat : public BaseStat {
public:
    BoolStat() = default;
    explicit BoolStat(bool current) : Current(current) {}
    bool Current = false;
    const StatTypeInfo& GetStatType() const override { return TypeOf<bool>(); }

protected:
    StatValue GetValue(const StatTypeInfo& type) const override;
    bool SetValue(const StatTypeInfo& type, StatValue value) override;
};

// Bounded numbers; a stat built with only (min, max) starts at min. Construction does not clamp, so a
// stored out-of-range value loads as it is and the next Set clamps it.
template <class V>
class BoundedStat : public BaseStat {
public:
    BoundedStat(V min, V max) : BoundedStat(min, max, min) {}
    BoundedStat(V min, V max, V current) : Min(min), Max(max), Current(current) {}
    V Min;
    V Max;
    V Current;
    const StatTypeInfo& GetStatType() const override { return TypeOf<V>(); }

protected:
    StatValue GetValue(const StatTypeInfo& type) const override {
        ValidateType(type);
        return Current;
    }
    bool SetValue(const StatTypeInfo& type, StatValue value) override {
        ValidateType(type);
        V next = detail::Clamp(Unpack<V>(type, value), Min, Max);
        if (!detail::Differs(next, Current)) return false;
        Current = next;
        SetIsDirty(true);
        return true;
    }
};

class IntStat : public BoundedStat<std::int32_t> {
public:
    using BoundedStat::BoundedStat;
};

class FloatStat : public BoundedStat<float> {
public:
    using BoundedStat::BoundedStat;
};

class LongStat : public BoundedStat<std::int64_t> {
public:
    using BoundedStat::BoundedStat;
};

// A date-time kept as ticks; read and written as DateTime, clamped on the ticks.
class DateStat : public BaseStat {
public:
    DateStat() = default;
    explicit DateStat(std::int64_t currentTicks) : Current(currentTicks) {}
    std::int64_t Min = DateTime::MinTicks;
    std::int64_t Max = DateTime::MaxTicks;
    std::int64_t Current = DateTime::MinTicks;
    const StatTypeInfo& GetStatType() const override { return TypeOf<DateTime>(); }

protected:
    StatValue GetValue(const StatTypeInfo& type) const override;
    bool SetValue(const StatTypeInfo& type, StatValue value) override;
};

class StringStat : public BaseStat {
public:
    StringStat() = default;
    explicit StringStat(std::string current) : Current(std::move(current)) {}
    std::string Current;
    const StatTypeInfo& GetStatType() const override { return TypeOf<std::string>(); }
    // Rebuilds the value from stored text; plain text needs nothing.
    virtual void Reconstruct(std::string /*value*/) {}

protected:
    StatValue GetValue(const StatTypeInfo& type) const override;
    bool SetValue(const StatTypeInfo& type, StatValue value) override;
};

// A list persisted as {"_list":[...]}. Current always mirrors the list as that text, except right after
// Reconstruct, where it is the stored text as read.
//
// Unreadable text (not JSON, not an object, "_list" not an array of T) never throws from construction
// or Reconstruct: the list starts empty, an error is logged, and the stat stays clean, so the text in
// the preference store is left as it was until the player really changes the list. Set with
// unreadable text is a caller's mistake and throws std::invalid_argument, changing nothing.
template <class T>
class ListStat : public StringStat {
public:
    ListStat() : ListStat(std::string()) {}
    // Text without "_list" is the older bare-array form and is wrapped before reading.
    explicit ListStat(std::string current);
    ~ListStat() override { Detach(); }

    const StatTypeInfo& GetStatType() const override { return TypeOf<ObservableList<T>>(); }
    // Any ObservableList type passes; Get then needs the exact element type.
    void ValidateType(const StatTypeInfo& type) const override {
        if (type.kind != StatType::ObservableList) ThrowInvalidCast(GetStatType(), type);
    }
    // Reads the stored text as it is (no bare-array wrapping) into a fresh list.
    void Reconstruct(std::string value) override;

    ObservableList<T>& List() { return *_observableList; }

    static std::string ToJson(const ObservableList<T>& list);
    // The items of {"_list":[...]}; a missing "_list" reads as no items; nullopt when unreadable.
    static std::optional<std::vector<T>> ParseList(std::string_view text);

protected:
    StatValue GetValue(const StatTypeInfo& type) const override {
        ValidateType(type);  // no scalar type is a list
        ThrowInvalidCast(GetStatType(), type);
    }
    // Only text: the list object stays the same and is refilled with the parsed items.
    bool SetValue(const StatTypeInfo& type, StatValue value) override;

private:
    void ObservableListOnChanged();
    void Attach() { _listChanged = _observableList->Changed.Subscribe(this, &ListStat::ObservableListOnChanged); }
    void Detach() { _listChanged.Reset(); }
    static void ReportUnreadable(std::string_view text);

    std::unique_ptr<ObservableList<T>> _observableList;
    std::vector<std::unique_ptr<ObservableList<T>>> _retired;  // lists replaced by Reconstruct
    engine::Subscription _listChanged;                         // the current list's, from Attach to Detach
};

// ---- templates ----

template <class T>
decltype(auto) BaseStat::Get() {
    using U = std::remove_cvref_t<T>;
    if constexpr (detail::IsObservableList<U>::value) {
        ValidateType(TypeOf<U>());
        auto* stat = dynamic_cast<ListStat<typename detail::IsObservableList<U>::Element>*>(this);
        if (stat == nullptr) ThrowInvalidCast(GetStatType(), TypeOf<U>());
        return static_cast<U&>(stat->List());
    } else if constexpr (ScalarStatValue<U>) {
        StatValue value = GetValue(TypeOf<U>());
        return U(std::move(Unpack<U>(TypeOf<U>(), value)));
    } else {
        ValidateType(TypeOf<U>());
        ThrowInvalidCast(GetStatType(), TypeOf<U>());
    }
}

template <class T>
bool BaseStat::Set(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_convertible_v<const U&, std::string_view> && !std::is_same_v<U, std::string>) {
        return Set(std::string(std::string_view(value)));
    } else if constexpr (ScalarStatValue<U>) {
        return SetValue(TypeOf<U>(), StatValue(std::in_place_type<U>, value));
    } else {
        // Lists and other types are never set directly.
        ThrowInvalidCast(GetStatType(), TypeOf<U>());
    }
}

template <class T>
ListStat<T>::ListStat(std::string current) : StringStat(std::move(current)) {
    std::optional<std::vector<T>> items;
    if (Current.empty()) {
        items.emplace();
    } else {
        std::string text = Current.find("_list") == std::string::npos ? "{\"_list\" : " + Current + "}" : Current;
        items = ParseList(text);
        if (!items) ReportUnreadable(Current);
    }
    _observableList = std::make_unique<ObservableList<T>>(items ? std::move(*items) : std::vector<T>{});
    Current = ToJson(*_observableList);
    Attach();
}

template <class T>
void ListStat<T>::Reconstruct(std::string value) {
    Detach();
    // Whoever still holds the old list keeps a valid (detached) object rather than a dangling one.
    _retired.push_back(std::move(_observableList));
    std::optional<std::vector<T>> items;
    if (!value.empty()) {
        items = ParseList(value);
        if (!items) ReportUnreadable(value);
    }
    if (items) {
        _observableList = std::make_unique<ObservableList<T>>(std::move(*items));
        Current = std::move(value);
    } else {
        _observableList = std::make_unique<ObservableList<T>>();
        Current = ToJson(*_observableList);
    }
    Attach();
}

template <class T>
bool ListStat<T>::SetValue(const StatTypeInfo& type, StatValue value) {
    if (type.kind != StatType::String) ThrowInvalidCast(GetStatType(), type);
    std::string& text = Unpack<std::string>(type, value);
    if (text == Current) return false;
    std::optional<std::vector<T>> items = ParseList(text);
    if (!items) throw std::invalid_argument("ListStat::Set: not a list text: " + text.substr(0, 80));
    // One list change: the handler below makes the stat dirty and refreshes Current.
    _observableList->Assign(std::move(*items));
    return true;
}

template <class T>
void ListStat<T>::ObservableListOnChanged() {
    // Current first, so Changed handlers already read the new text.
    Current = ToJson(*_observableList);
    SetIsDirty(true);
}

template <class T>
std::string ListStat<T>::ToJson(const ObservableList<T>& list) {
    engine::Json items = engine::Json::array();
    for (const T& item : list) items.push_back(engine::Json(item));
    engine::Json json = engine::Json::object();
    json["_list"] = std::move(items);
    return engine::DumpJson(json);
}

template <class T>
std::optional<std::vector<T>> ListStat<T>::ParseList(std::string_view text) {
    std::optional<engine::Json> json = engine::ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    auto it = json->find("_list");
    if (it == json->end()) return std::vector<T>{};
    if (!it->is_array()) return std::nullopt;
    try {
        std::vector<T> items;
        items.reserve(it->size());
        for (const engine::Json& item : *it) items.push_back(item.template get<T>());
        return items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
void ListStat<T>::ReportUnreadable(std::string_view text) {
    constexpr std::size_t shown = 120;
    std::string excerpt(text.substr(0, shown));
    if (text.size() > shown) excerpt += "...";
    engine::Log::Error("[ListStat] Unreadable list text, starting with an empty list: " + excerpt);
}

}  // namespace ZelStats
