#pragma once
// A double-ended waiting line. The front is the "stack" end, the back the "queue" end; enumeration
// runs front to back. Taking from an empty line gives nothing instead of failing.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <list>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

namespace VantorNavigation {

template <class T>
class StackQueue {
public:
    using iterator = typename std::list<T>::iterator;
    using const_iterator = typename std::list<T>::const_iterator;

    StackQueue() = default;
    template <std::ranges::input_range R>
    requires(!std::same_as<std::remove_cvref_t<R>, StackQueue>) explicit StackQueue(R&& items) {
        for (auto&& item : items) items_.push_back(item);
    }

    void Push(T item) { items_.push_front(std::move(item)); }
    void Enqueue(T item) { items_.push_back(std::move(item)); }

    std::optional<T> Pop() {
        if (items_.empty()) return std::nullopt;
        std::optional<T> front(std::move(items_.front()));
        items_.pop_front();
        return front;
    }
    std::optional<T> Dequeue() {
        if (items_.empty()) return std::nullopt;
        std::optional<T> back(std::move(items_.back()));
        items_.pop_back();
        return back;
    }

    // The front (or back) entry in place, or null when empty.
    T* PeekStack() { return items_.empty() ? nullptr : &items_.front(); }
    const T* PeekStack() const { return items_.empty() ? nullptr : &items_.front(); }
    T* PeekQueue() { return items_.empty() ? nullptr : &items_.back(); }
    const T* PeekQueue() const { return items_.empty() ? nullptr : &items_.back(); }

    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    bool CheckIfExists(const T& item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::list<T> items_;
};

}  // namespace VantorNavigation
