#pragma once
// The kinds of value a stat can hold, the C++ types that stand for them, and the errors of typed access.
//
// A stat is read and written only as its own type: Get<T>/Set<T> compare TypeOf<T>() with the stat's
// type by identity. Type names in messages use the studio's original names ("System.Int32",
// "ZelStats.ObservableList`1[System.String]"), so logs read the same as the game's always have.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>

namespace ZelStats {

// In the order the loader and the saver test them.
enum class StatType {
    Int,
    Float,
    String,
    ObservableList,
    ObservableDict,
    ObservableModel,
    Bool,
    Long,
    DateTime,
    Other
};

// A calendar instant as 100-nanosecond ticks since 0001-01-01 00:00:00.
struct DateTime {
    std::int64_t Ticks = 0;
    static constexpr std::int64_t MinTicks = 0;
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

struct StatTypeInfo {
    StatType kind = StatType::Other;
    std::type_index id = typeid(void);
    std::string name;
    friend bool operator==(const StatTypeInfo& a, const StatTypeInfo& b) { return a.id == b.id; }
};

template <class T>
class ObservableList;
class IObservableModel;

// The values the preference store can hold, one alternative per scalar stat kind.
using StatValue = std::variant<bool, std::int32_t, float, std::int64_t, DateTime, std::string>;

template <class T>
concept ScalarStatValue = std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, DateTime> || std::is_same_v<T, std::string>;

namespace detail {
template <class T>
struct IsObservableList : std::false_type {};
template <class E>
struct IsObservableList<ObservableList<E>> : std::true_type {
    using Element = E;
};

std::string DemangledName(const std::type_info& type);

template <class T>
StatTypeInfo MakeTypeInfo() {
    if constexpr (std::is_same_v<T, std::int32_t>) return {StatType::Int, typeid(T), "System.Int32"};
    else if constexpr (std::is_same_v<T, float>) return {StatType::Float, typeid(T), "System.Single"};
    else if constexpr (std::is_same_v<T, std::string>) return {StatType::String, typeid(T), "System.String"};
    else if constexpr (IsObservableList<T>::value)
        return {StatType::ObservableList, typeid(T),
                "ZelStats.ObservableList`1[" + MakeTypeInfo<typename IsObservableList<T>::Element>().name + "]"};
    else if constexpr (std::is_same_v<T, IObservableModel>)
        return {StatType::ObservableModel, typeid(T), "ZelStats.IObservableModel"};
    else if constexpr (std::is_same_v<T, bool>) return {StatType::Bool, typeid(T), "System.Boolean"};
    else if constexpr (std::is_same_v<T, std::int64_t>) return {StatType::Long, typeid(T), "System.Int64"};
    else if constexpr (std::is_same_v<T, DateTime>) return {StatType::DateTime, typeid(T), "System.DateTime"};
    else if constexpr (std::is_same_v<T, double>) return {StatType::Other, typeid(T), "System.Double"};
    else return {StatType::Other, typeid(T), DemangledName(typeid(T))};
}
}  // namespace detail

template <class T>
const StatTypeInfo& TypeOf() {
    static const StatTypeInfo info = detail::MakeTypeInfo<std::remove_cvref_t<T>>();
    return info;
}

// A stat asked for a type it does not hold. Catchable as std::bad_cast.
class InvalidCastException : public std::bad_cast {
public:
    explicit InvalidCastException(const std::string& message) : _message(message) {}
    const char* what() const noexcept override { return _message.what(); }

private:
    std::runtime_error _message;  // nothrow-copyable message holder
};

// "Invalid cast: the stat holds System.Int32, not System.Single."
[[noreturn]] void ThrowInvalidCast(const StatTypeInfo& held, const StatTypeInfo& asked);

// A key that is not in a registry.
class KeyNotFoundException : public std::out_of_range {
public:
    explicit KeyNotFoundException(std::string_view key);
};

// A bound asked for as a type that has none.
class CustomStatException : public std::runtime_error {
public:
    explicit CustomStatException(std::string_view typeName);  // "Given Type: {0} is NOT numerical"
};

// Value texts for the store's messages, in the invariant culture: ints in decimal, floats in their
// shortest round-trip form ("NaN", "Infinity"), bools "True"/"False", dates as FormatInvariant.
// Every value has such a text, so the "can not be represented as string with current language info"
// warning of culture-dependent formatting never arises.
std::string ValueText(const StatValue& value);

// "MM/dd/yyyy HH:mm:ss", the invariant culture's general date-time pattern; ticks outside the
// calendar are written as the plain number.
std::string FormatInvariant(DateTime value);

}  // namespace ZelStats
