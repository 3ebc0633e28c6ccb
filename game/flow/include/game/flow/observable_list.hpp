#pragma once
// A list that raises Changed after every change, so a stat can hold it and know when to save.
//
// Items that are models (a pointer or shared_ptr to an IObservableModel) are watched: the list
// subscribes RaiseChangedEvent to the model's PropertyChanged while the item is in the list, so a
// change inside an item counts as a change of the list.
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/event.hpp"

namespace ZelStats {

class IObservableModel {
public:
    virtual ~IObservableModel() = default;
    engine::Event<> PropertyChanged;
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {
    using Element = U;
};

template <class T>
IObservableModel* WatchedModel(const T& item) {
    if constexpr (std::is_pointer_v<T>) {
        if constexpr (std::is_base_of_v<IObservableModel, std::remove_cv_t<std::remove_pointer_t<T>>>)
            return const_cast<IObservableModel*>(static_cast<const IObservableModel*>(item));
        else return nullptr;
    } else if constexpr (IsSharedPtr<T>::value) {
        if constexpr (std::is_base_of_v<IObservableModel, std::remove_cv_t<typename IsSharedPtr<T>::Element>>)
            return const_cast<IObservableModel*>(static_cast<const IObservableModel*>(item.get()));
        else return nullptr;
    } else {
        return nullptr;
    }
}
}  // namespace detail

template <class T>
class ObservableList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    engine::Event<> Changed;

    ObservableList() = default;
    // Copies the items in order; the subscribers of Changed stay with the original.
    ObservableList(const ObservableList& other) : ObservableList(other._list) {}
    explicit ObservableList(std::vector<T> items) : _list(std::move(items)) {
        for (const T& item : _list) Watch(item);
    }
    ObservableList& operator=(const ObservableList&) = delete;

    std::size_t Count() const { return _list.size(); }
    bool IsReadOnly() const { return false; }

    void Add(T item) {
        _list.push_back(std::move(item));
        Watch(_list.back());
        RaiseChangedEvent();
    }

    // Removes the first equal item.
    bool Remove(const T& item) {
        for (auto it = _list.begin(); it != _list.end(); ++it) {
            if (*it == item) {
                Unwatch(*it);
                _list.erase(it);
                RaiseChangedEvent();
                return true;
            }
        }
        return false;
    }

    void RemoveAt(std::size_t index) {
        CheckIndex(index);
        Unwatch(_list[index]);
        _list.erase(_list.begin() + static_cast<std::ptrdiff_t>(index));
        RaiseChangedEvent();
    }

    const T& operator[](std::size_t index) const {
        CheckIndex(index);
        return _list[index];
    }

    // The indexer's setter.
    void SetItem(std::size_t index, T item) {
        CheckIndex(index);
        Unwatch(_list[index]);
        _list[index] = std::move(item);
        Watch(_list[index]);
        RaiseChangedEvent();
    }

    void Clear() {
        _watches.clear();
        _list.clear();
        RaiseChangedEvent();
    }

    // Replaces every item in one change, so listeners hear about a refill once.
    void Assign(std::vector<T> items) {
        _watches.clear();
        _list = std::move(items);
        for (const T& item : _list) Watch(item);
        RaiseChangedEvent();
    }

    bool Contains(const T& item) const {
        for (const T& own : _list) {
            if (own == item) return true;
        }
        return false;
    }

    // Throws std::out_of_range when the items do not fit from arrayIndex on.
    void CopyTo(std::span<T> array, std::size_t arrayIndex) const {
        if (arrayIndex > array.size() || array.size() - arrayIndex < _list.size())
            throw std::out_of_range("ObservableList::CopyTo: destination too small");
        for (std::size_t i = 0; i < _list.size(); ++i) array[arrayIndex + i] = _list[i];
    }

    const_iterator begin() const { return _list.begin(); }
    const_iterator end() const { return _list.end(); }
    const std::vector<T>& Items() const { return _list; }

    void RaiseChangedEvent() { Changed.Raise(); }

private:
    void CheckIndex(std::size_t index) const {
        if (index >= _list.size())
            throw std::out_of_range("ObservableList: index " + std::to_string(index) + " out of range (count " +
                                    std::to_string(_list.size()) + ")");
    }
    void Watch(const T& item) {
        IObservableModel* model = detail::WatchedModel(item);
        if (model == nullptr) return;
        engine::Subscription watch = model->PropertyChanged.Subscribe(this, &ObservableList::RaiseChangedEvent);
        _watches.emplace_back(model, std::move(watch));
    }
    // A model in the list more than once is watched once per place; the watch that goes is the one
    // made last, so the model's other handlers keep their order around the ones that stay.
    void Unwatch(const T& item) {
        IObservableModel* model = detail::WatchedModel(item);
        if (model == nullptr) return;
        for (auto it = _watches.rbegin(); it != _watches.rend(); ++it) {
            if (it->first == model) {
                _watches.erase(std::next(it).base());
                return;
            }
        }
    }

    std::vector<T> _list;
    // A model may outlive the list: these go with it and leave none of its handlers pointing here.
    std::vector<std::pair<IObservableModel*, engine::Subscription>> _watches;
};

}  // namespace ZelStats
