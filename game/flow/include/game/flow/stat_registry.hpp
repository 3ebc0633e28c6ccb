#pragma once
// An insertion-ordered map from stat key to stat: the order is the load order.
//
// Stats are shared: loading replaces an entry with a new stat, and whoever still holds the old one
// keeps a detached but valid object (its Changed subscribers are not carried over).
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/flow/stats.hpp"

namespace ZelStats {

class StatRegistry {
public:
    struct Entry {
        std::string key;
        std::shared_ptr<BaseStat> stat;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    StatRegistry() = default;
    StatRegistry(const StatRegistry&) = delete;
    StatRegistry& operator=(const StatRegistry&) = delete;
    StatRegistry(StatRegistry&&) = default;
    StatRegistry& operator=(StatRegistry&&) = default;

    // Throws std::invalid_argument for a key already present or a null stat.
    void Add(std::string key, std::shared_ptr<BaseStat> stat);
    template <class S, class... Args>
    S& Emplace(std::string key, Args&&... args) {
        auto stat = std::make_shared<S>(std::forward<Args>(args)...);
        S& ref = *stat;
        Add(std::move(key), std::move(stat));
        return ref;
    }

    bool Contains(std::string_view key) const { return _index.find(key) != _index.end(); }
    // Throw KeyNotFoundException for an unknown key.
    BaseStat& At(std::string_view key) const { return *Find(key); }
    const std::shared_ptr<BaseStat>& Find(std::string_view key) const;
    // Keeps the entry's place in the order; throws std::invalid_argument for a null stat.
    void Replace(std::string_view key, std::shared_ptr<BaseStat> stat);

    std::size_t Count() const { return _entries.size(); }
    const Entry& EntryAt(std::size_t position) const { return _entries.at(position); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
    std::map<std::string, std::size_t, std::less<>> _index;
};

}  // namespace ZelStats
