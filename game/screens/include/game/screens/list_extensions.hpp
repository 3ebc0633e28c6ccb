#pragma once
// Small list helpers of the game: identity search, random picks, shuffle and sub-lists.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/random.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

struct ListExtensions {
    // The index of the first element that is the same object as `item` (not merely equal), or -1.
    template <class T>
    static int IndexOf(const std::vector<T*>& list, const T* item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == item) return static_cast<int>(i);
        return -1;
    }
    template <class T, class R>
    static int IndexOf(const std::vector<R>& list, const T* item) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].Get() == item) return static_cast<int>(i);
        return -1;
    }

    // Up to 100 draws for one that satisfies the predicate; then (or without one) a single unchecked
    // draw. The list must not be empty.
    template <class T>
    static const T& GetRandomElement(const std::vector<T>& list, const std::function<bool(const T&)>& predicate = {}) {
        return GetRandomElement(list, 0, static_cast<int>(list.size()), predicate);
    }
    // Draws only from the indices [startIndex, endIndex).
    template <class T>
    static const T& GetRandomElement(const std::vector<T>& list, int startIndex, int endIndex,
                                     const std::function<bool(const T&)>& predicate = {}) {
        if (predicate) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                const T& candidate = list[static_cast<std::size_t>(engine::Random::Range(startIndex, endIndex))];
                if (predicate(candidate)) return candidate;
            }
        }
        return list[static_cast<std::size_t>(engine::Random::Range(startIndex, endIndex))];
    }

    // In place: element i swaps with a random one at an index in [i, count).
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        if (list.size() < 2) return;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            const auto j =
                static_cast<std::size_t>(engine::Random::Range(static_cast<int>(i), static_cast<int>(list.size())));
            std::swap(list[i], list[j]);
        }
    }

    // The elements from startIndex up to, not including, index `count` (clamped to the list).
    template <class T>
    static std::vector<T> Subset(const std::vector<T>& list, int startIndex, int count) {
        std::vector<T> out;
        const int end = std::min<int>(count, static_cast<int>(list.size()));
        for (int i = std::max(startIndex, 0); i < end; ++i) out.push_back(list[static_cast<std::size_t>(i)]);
        return out;
    }
};

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
