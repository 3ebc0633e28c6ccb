#pragma once
// A bounded single-producer single-consumer queue without locks: the frame thread pushes, the audio
// side pops. Neither side allocates or waits; a full queue refuses the push.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace audio {

template <class T, std::size_t Capacity>
class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity is a power of two");

public:
    bool Push(const T& value) {
        const auto head = _head.load(std::memory_order_relaxed);
        if (head - _tail.load(std::memory_order_acquire) == Capacity) return false;
        _items[head & (Capacity - 1)] = value;
        _head.store(head + 1, std::memory_order_release);
        return true;
    }
    std::optional<T> Pop() {
        const auto tail = _tail.load(std::memory_order_relaxed);
        if (tail == _head.load(std::memory_order_acquire)) return std::nullopt;
        T value = _items[tail & (Capacity - 1)];
        _tail.store(tail + 1, std::memory_order_release);
        return value;
    }
    bool Empty() const { return _tail.load(std::memory_order_acquire) == _head.load(std::memory_order_acquire); }

private:
    std::array<T, Capacity> _items{};
    alignas(64) std::atomic<std::size_t> _head{0};
    alignas(64) std::atomic<std::size_t> _tail{0};
};

}  // namespace audio
