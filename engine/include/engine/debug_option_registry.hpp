#pragma once
// The debug console's option registry: containers hand it entries (read-only texts, editable integers,
// action buttons) grouped by category, and the console shows them. Values are read when an entry is
// registered and again when its container reports a changed property, so the console shows what the
// container last announced. Class-level state: a restarted application starts with an empty registry.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.hpp"

namespace engine {

enum class OptionKind { Text, Integer, Action };

struct OptionEntry {
    std::string category;
    std::string name;   // the property or method name; what PropertyChanged carries
    std::string label;  // what the console shows; empty: the name
    OptionKind kind = OptionKind::Text;
    std::optional<int> sortPriority;  // entries without one keep their order after those with one
    // Actions that lose data or end the run ask the tester to confirm first.
    bool needsConfirmation = false;

    std::function<std::string()> readText;
    std::function<int()> readInt;
    std::function<void(int)> writeInt;
    std::function<void()> invoke;

    const std::string& Shown() const { return label.empty() ? name : label; }
};

// What a container registers: its entries and its property-changed notification.
struct OptionContainer {
    std::vector<OptionEntry> entries;
    Event<const std::string&>* propertyChanged = nullptr;
};

class DebugOptionRegistry {
public:
    struct Value {
        std::string text;
        int number = 0;
    };
    struct Item {
        OptionEntry entry;
        Value value;  // as last read
    };
    struct Section {
        std::string category;
        std::vector<const Item*> items;  // by sort priority, then registration order
    };

    // Reads every value and listens to the container's notification until the application ends.
    static void AddOptions(OptionContainer container);
    static bool Empty();

    // Categories ordered by their lowest sort priority (categories without one after, in registration
    // order); entries likewise within their category.
    static std::vector<Section> Sections();

    // By the shown label or the name; null when absent.
    static const Item* Find(std::string_view labelOrName);
    // The value as last read; an empty text and 0 for an unknown entry.
    static std::string Text(std::string_view labelOrName);
    static int Integer(std::string_view labelOrName);

    // What the console does when the tester edits or presses an entry. SetInteger writes and reads the
    // value back; Invoke runs the action (confirmation is the console's part). False for an unknown entry
    // or one of another kind.
    static bool SetInteger(std::string_view labelOrName, int value);
    static bool Invoke(std::string_view labelOrName);

    // A press of an action's button in the console: actions that need a confirmation only become the
    // pending one (replacing any other), the rest run at once. Confirm runs the pending action; Cancel
    // forgets it. Press is false for an unknown entry or one that is not an action.
    static bool Press(std::string_view labelOrName);
    static const std::string& Pending();
    static void Confirm();
    static void Cancel();

    // Reads the named property again (every entry when the name is empty).
    static void Refresh(std::string_view name = {});
};

}  // namespace engine
