/*
 * Keeps stats in a list with an index from key to list position beside it; Add appends to both,
 * while Find and Replace reach the entry through the index and throw on an unknown key.
 */
#include "game/flow/stat_registry.hpp"

#include <stdexcept>

namespace ZelStats {

void StatRegistry::Add(std::string key, std::shared_ptr<BaseStat> stat) {
    if (!stat) throw std::invalid_argument("StatRegistry: null stat for key '" + key + "'");
    if (Contains(key))
        throw std::invalid_argument("StatRegistry: an item with the key '" + key + "' has already been added");
    // The size before the push is the new entry's position. The key is copied here because the
    // next line moves it away.
    _index.emplace(key, _entries.size());
    _entries.push_back({std::move(key), std::move(stat)});
}

const std::shared_ptr<BaseStat>& StatRegistry::Find(std::string_view key) const {
    auto it = _index.find(key);
    if (it == _index.end()) throw KeyNotFoundException(key);
    return _entries[it->second].stat;
}

// Swaps the stat in place, so the key keeps its position and the index needs no update.
void StatRegistry::Replace(std::string_view key, std::shared_ptr<BaseStat> stat) {
    auto it = _index.find(key);
    if (it == _index.end()) throw KeyNotFoundException(key);
    if (!stat) throw std::invalid_argument("StatRegistry: null stat for key '" + std::string(key) + "'");
    _entries[it->second].stat = std::move(stat);
}

}  // namespace ZelStats
