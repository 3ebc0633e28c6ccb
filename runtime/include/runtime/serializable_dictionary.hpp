#pragma once
// A dictionary that is authored and stored with the scene as two parallel arrays.
//
//   struct HandDictionary : VantorUtilities::SerializableDictionary<HandType, Hand*> {};
//
// The live dictionary is m_dict. The stored form, m_keys and m_values, exists only between loading and
// the first rebuild (OnAfterDeserialize), and is filled again before each save (OnBeforeSerialize).
// Stored JSON: {"m_keys":[...],"m_values":[...]}.
//
// Enumeration follows insertion order: a new key goes to the end, overwriting a value keeps the key's
// place, and removing a key keeps the others' order. So a dictionary saved and loaded again enumerates
// the same way.
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json.hpp"

namespace VantorUtilities {

// Insertion-ordered map: the entries live in a list (stable positions, constant-time removal), found
// through a hash index. TKey must be hashable (strings, enums, integers).
template <class TKey, class TValue, class Hash = std::hash<TKey>>
class OrderedDictionary {
public:
    using value_type = std::pair<const TKey, TValue>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedDictionary() = default;
    OrderedDictionary(const OrderedDictionary& other) { *this = other; }
    OrderedDictionary& operator=(const OrderedDictionary& other) {
        if (this == &other) return *this;
        Clear();
        for (const auto& [key, value] : other) Insert(key, value);
        return *this;
    }
    // Moving a list keeps its nodes, so the index stays valid.
    OrderedDictionary(OrderedDictionary&&) noexcept = default;
    OrderedDictionary& operator=(OrderedDictionary&&) noexcept = default;

    // Inserts a default value for a new key.
    TValue& operator[](const TKey& key) {
        if (auto it = _index.find(key); it != _index.end()) return it->second->second;
        return Insert(key, TValue{})->second;
    }
    // Returns false, and changes nothing, when the key is already there.
    bool Add(const TKey& key, TValue value) {
        if (ContainsKey(key)) return false;
        Insert(key, std::move(value));
        return true;
    }
    bool ContainsKey(const TKey& key) const { return _index.find(key) != _index.end(); }
    bool Remove(const TKey& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        _entries.erase(it->second);
        _index.erase(it);
        return true;
    }
    bool TryGetValue(const TKey& key, TValue& value) const {
        const TValue* found = Find(key);
        if (found == nullptr) return false;
        value = *found;
        return true;
    }
    TValue* Find(const TKey& key) {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }
    const TValue* Find(const TKey& key) const {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }
    std::vector<TKey> Keys() const {
        std::vector<TKey> out;
        out.reserve(_entries.size());
        for (const auto& entry : _entries) out.push_back(entry.first);
        return out;
    }
    std::vector<TValue> Values() const {
        std::vector<TValue> out;
        out.reserve(_entries.size());
        for (const auto& entry : _entries) out.push_back(entry.second);
        return out;
    }
    std::size_t Count() const { return _entries.size(); }
    void Clear() {
        _index.clear();
        _entries.clear();
    }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    friend bool operator==(const OrderedDictionary& a, const OrderedDictionary& b) { return a._entries == b._entries; }

private:
    iterator Insert(const TKey& key, TValue value) {
        auto it = _entries.emplace(_entries.end(), key, std::move(value));
        _index.emplace(key, it);
        return it;
    }

    std::list<value_type> _entries;
    std::unordered_map<TKey, iterator, Hash> _index;
};

// Marks the dictionaries for the JSON conversions below.
struct SerializableDictionaryTag {};

template <class TKey, class TValue, class TValueStorage>
class SerializableDictionaryBase : public SerializableDictionaryTag {
public:
    using KeyType = TKey;
    using StorageType = TValueStorage;
    using Dictionary = OrderedDictionary<TKey, TValue>;
    using KeyValuePair = typename Dictionary::value_type;

    virtual ~SerializableDictionaryBase() = default;

    Dictionary m_dict;
    // The stored form is a save cache, not part of the dictionary's value: a save fills it through
    // a const reference.
    mutable std::optional<std::vector<TKey>> m_keys;
    mutable std::optional<std::vector<TValueStorage>> m_values;

    void OnBeforeSerialize() const {
        const std::size_t n = m_dict.Count();
        m_keys.emplace(n);
        m_values.emplace(n);
        std::size_t i = 0;
        for (const auto& [key, value] : m_dict) {
            (*m_keys)[i] = key;
            SetValue(*m_values, i, value);
            ++i;
        }
    }

    void OnAfterDeserialize() {
        if (!m_keys || !m_values || m_keys->size() != m_values->size()) return;
        m_dict.Clear();
        for (std::size_t i = 0; i < m_keys->size(); ++i) m_dict[(*m_keys)[i]] = GetValue(*m_values, i);
        m_keys.reset();
        m_values.reset();
    }

    // The dictionary operations, all on m_dict.
    TValue& operator[](const TKey& key) { return m_dict[key]; }
    bool Add(const TKey& key, TValue value) { return m_dict.Add(key, std::move(value)); }
    bool ContainsKey(const TKey& key) const { return m_dict.ContainsKey(key); }
    bool Remove(const TKey& key) { return m_dict.Remove(key); }
    bool TryGetValue(const TKey& key, TValue& value) const { return m_dict.TryGetValue(key, value); }
    std::vector<TKey> Keys() const { return m_dict.Keys(); }
    std::vector<TValue> Values() const { return m_dict.Values(); }
    std::size_t Count() const { return m_dict.Count(); }
    void Clear() { m_dict.Clear(); }
    bool IsReadOnly() const { return false; }
    // The key is present with an equal value.
    bool Contains(const KeyValuePair& item) const {
        const TValue* found = m_dict.Find(item.first);
        return found != nullptr && *found == item.second;
    }
    // Writes the entries, in enumeration order, from out[index] on; out grows when too short.
    void CopyTo(std::vector<std::pair<TKey, TValue>>& out, std::size_t index) const {
        if (out.size() < index + m_dict.Count()) out.resize(index + m_dict.Count());
        for (const auto& entry : m_dict) out[index++] = std::pair<TKey, TValue>(entry.first, entry.second);
    }

    auto begin() { return m_dict.begin(); }
    auto end() { return m_dict.end(); }
    auto begin() const { return m_dict.begin(); }
    auto end() const { return m_dict.end(); }

protected:
    SerializableDictionaryBase() = default;
    SerializableDictionaryBase(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase& operator=(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase(SerializableDictionaryBase&&) noexcept = default;
    SerializableDictionaryBase& operator=(SerializableDictionaryBase&&) noexcept = default;

    // Element i of the stored value array.
    virtual TValue GetValue(const std::vector<TValueStorage>& storage, std::size_t i) const = 0;
    virtual void SetValue(std::vector<TValueStorage>& storage, std::size_t i, const TValue& value) const = 0;
};

template <class TKey, class TValue>
class SerializableDictionary : public SerializableDictionaryBase<TKey, TValue, TValue> {
protected:
    TValue GetValue(const std::vector<TValue>& storage, std::size_t i) const override { return storage[i]; }
    void SetValue(std::vector<TValue>& storage, std::size_t i, const TValue& value) const override {
        storage[i] = value;
    }
};

namespace detail {
template <class E>
void ReadStoredArray(const engine::Json::object_t& object, const std::string& name,
                     std::optional<std::vector<E>>& into) {
    auto it = object.find(name);
    if (it == object.end() || it->second.is_null()) {
        into.reset();
    } else {
        into = it->second.template get<std::vector<E>>();
    }
}
}  // namespace detail

// Saving fills the stored form first; loading reads it and rebuilds. A missing or null array is read
// as absent, which leaves the dictionary as it was. A document that is not an object, or an array of
// the wrong element type, throws nlohmann's type error like any other failed read.
// Templates on the dictionary's own class: being enumerable, it would otherwise match nlohmann's
// conversion for ranges more closely than a conversion taking the base class.
template <class D>
void to_json(engine::Json& json, const D& dict) requires std::derived_from<D, SerializableDictionaryTag> {
    dict.OnBeforeSerialize();
    json = engine::Json::object();
    json["m_keys"] = *dict.m_keys;
    json["m_values"] = *dict.m_values;
}

template <class D>
void from_json(const engine::Json& json, D& dict) requires std::derived_from<D, SerializableDictionaryTag> {
    const auto& object = json.template get_ref<const engine::Json::object_t&>();
    detail::ReadStoredArray<typename D::KeyType>(object, "m_keys", dict.m_keys);
    detail::ReadStoredArray<typename D::StorageType>(object, "m_values", dict.m_values);
    dict.OnAfterDeserialize();
}

}  // namespace VantorUtilities
