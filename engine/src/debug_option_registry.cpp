/*
 * Keeps a process-wide list of debug options and the values last read from them. Added entries are
 * read once, then again after an integer write or when their container announces a property
 * change; lookups by label or name return those stored values without calling the getters. Actions
 * run directly or, if they need confirmation, wait as one pending name until confirmed or
 * cancelled.
 */
#include "engine/debug_option_registry.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include "engine/class_state.hpp"
#include "engine/log.hpp"
#include "engine/subscription.hpp"

namespace engine {

namespace {

struct State {
    // A deque keeps the items where they are, so sections can point at them.
    std::deque<DebugOptionRegistry::Item> items;
    std::vector<Subscription> subscriptions;
    std::string pending;
};

State& S() {
    static State state;
    return state;
}

// Replacing the whole state destroys the items, so pointers handed out by Sections() or Find() end
// here.
const ResetOnRestart reset_([] { S() = State{}; });

void Read(DebugOptionRegistry::Item& item) {
    const OptionEntry& e = item.entry;
    if (e.kind == OptionKind::Text && e.readText) item.value.text = e.readText();
    if (e.kind == OptionKind::Integer && e.readInt) {
        item.value.number = e.readInt();
        item.value.text = std::to_string(item.value.number);
    }
}

// Shown labels win over names: the second loop runs only when no label matches, and the earliest
// added item wins among duplicates.
DebugOptionRegistry::Item* Lookup(std::string_view labelOrName) {
    for (auto& item : S().items)
        if (item.entry.Shown() == labelOrName) return &item;
    for (auto& item : S().items)
        if (item.entry.name == labelOrName) return &item;
    return nullptr;
}

// Entries without a priority sort last, sharing the largest int.
int PriorityOf(const OptionEntry& e) { return e.sortPriority.value_or(std::numeric_limits<int>::max()); }

}  // namespace

void DebugOptionRegistry::AddOptions(OptionContainer container) {
    for (auto& entry : container.entries) {
        S().items.push_back(Item{std::move(entry), {}});
        Read(S().items.back());
    }
    if (container.propertyChanged != nullptr) {
        Subscription subscription =
            container.propertyChanged->Subscribe([](const std::string& name) { Refresh(name); });
        S().subscriptions.push_back(std::move(subscription));
    }
}

bool DebugOptionRegistry::Empty() { return S().items.empty(); }

// Groups items by category, sorts each group, then orders the groups by their first item, which by
// then has the group's lowest number. Items added as A/5, B/1, A/none give B first, then A with 5
// before none. Stable sorting keeps equal priorities in the order added.
std::vector<DebugOptionRegistry::Section> DebugOptionRegistry::Sections() {
    std::vector<Section> sections;
    for (const auto& item : S().items) {
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const Section& s) { return s.category == item.entry.category; });
        if (it == sections.end()) {
            sections.push_back(Section{item.entry.category, {}});
            it = sections.end() - 1;
        }
        it->items.push_back(&item);
    }
    const auto byPriority = [](const Item* a, const Item* b) { return PriorityOf(a->entry) < PriorityOf(b->entry); };
    for (auto& s : sections) std::stable_sort(s.items.begin(), s.items.end(), byPriority);
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) {
        return PriorityOf(a.items.front()->entry) < PriorityOf(b.items.front()->entry);
    });
    return sections;
}

const DebugOptionRegistry::Item* DebugOptionRegistry::Find(std::string_view labelOrName) { return Lookup(labelOrName); }

std::string DebugOptionRegistry::Text(std::string_view labelOrName) {
    const Item* item = Lookup(labelOrName);
    return item ? item->value.text : std::string();
}

int DebugOptionRegistry::Integer(std::string_view labelOrName) {
    const Item* item = Lookup(labelOrName);
    return item ? item->value.number : 0;
}

bool DebugOptionRegistry::SetInteger(std::string_view labelOrName, int value) {
    Item* item = Lookup(labelOrName);
    if (item == nullptr || item->entry.kind != OptionKind::Integer || !item->entry.writeInt) return false;
    item->entry.writeInt(value);
    // Reads back through the getter, if there is one, so the stored value is what the option
    // reports even when the writer adjusted it.
    Read(*item);
    return true;
}

bool DebugOptionRegistry::Invoke(std::string_view labelOrName) {
    Item* item = Lookup(labelOrName);
    if (item == nullptr || item->entry.kind != OptionKind::Action || !item->entry.invoke) return false;
    Log::Info("Debug option: " + item->entry.Shown());
    // Copied: the action may clear the registry (a restart) while it runs.
    const auto action = item->entry.invoke;
    action();
    return true;
}

// True can also mean that the press was only accepted: an action needing confirmation does not run
// yet, and its name replaces the pending one.
bool DebugOptionRegistry::Press(std::string_view labelOrName) {
    Item* item = Lookup(labelOrName);
    if (item == nullptr || item->entry.kind != OptionKind::Action) return false;
    if (!item->entry.needsConfirmation) return Invoke(item->entry.name);
    S().pending = item->entry.name;
    return true;
}

const std::string& DebugOptionRegistry::Pending() { return S().pending; }

void DebugOptionRegistry::Confirm() {
    // Emptied before the action runs, so a pending name set by the action itself is kept.
    const std::string name = std::exchange(S().pending, {});
    if (!name.empty()) Invoke(name);
}

void DebugOptionRegistry::Cancel() { S().pending.clear(); }

// An empty name re-reads every item.
void DebugOptionRegistry::Refresh(std::string_view name) {
    for (auto& item : S().items)
        if (name.empty() || item.entry.name == name) Read(item);
}

}  // namespace engine
