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
    explicit StackQueue(R&& items) requires(!std::same_as<std::remove_cvref_t<R>, StackQueue>) {
        for (auto&& item : items) _items.push_back(item);
    }

    void Push(T item) { _items.push_front(std::move(item)); }
    void Enqueue(T item) { _items.push_back(std::move(item)); }

    std::optional<T> Pop() {
        if (_items.empty()) return std::nullopt;
        std::optional<T> front(std::move(_items.front()));
        _items.pop_front();
        return front;
    }
    std::optional<T> Dequeue() {
        if (_items.empty()) return std::nullopt;
        std::optional<T> back(std::move(_items.back()));
        _items.pop_back();
        return back;
    }

    // The front (or back) entry in place, or null when empty.
    T* PeekStack() { return _items.empty() ? nullptr : &_items.front(); }
    const T* PeekStack() const { return _items.empty() ? nullptr : &_items.front(); }
    T* PeekQueue() { return _items.empty() ? nullptr : &_items.back(); }
    const T* PeekQueue() const { return _items.empty() ? nullptr : &_items.back(); }

    std::size_t Count() const { return _items.size(); }
    void Clear() { _items.clear(); }
    bool CheckIfExists(const T& item) const { return std::find(_items.begin(), _items.end(), item) != _items.end(); }

    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

private:
    std::list<T> _items;
};

}  // namespace VantorNavigation
