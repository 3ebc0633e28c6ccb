#pragma once
// The item catalogue record, with the choice enumerations of item selection.
#include <array>
#include <cstdint>
#include <string>

namespace Hushvale {

enum class AsmrTypes : std::int32_t { Stream = 0, Video = 1 };
enum class ThemeTypes : std::int32_t { Theme1 = 0, Theme2 = 1, Theme3 = 2, Theme4 = 3 };
enum class SelectableTypes : std::int32_t { Microphone = 0, Item = 1 };

// A 128-bit identifier; its text form is lowercase and hyphenated.
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    static Guid Empty() { return {}; }
    static Guid NewGuid();
    // False (and out left alone) when the text is not 32 hex digits, optionally hyphenated 8-4-4-4-12.
    static bool TryParse(const std::string& text, Guid& out);
    std::string ToString() const;
    bool operator==(const Guid&) const = default;
};

class SelectableData {
public:
    std::string _guid;
    float _scratchValue = 0.0f;
    float _tapValue = 0.0f;
    float _lickValue = 0.0f;
    std::string _name;
    SelectableTypes _selectableType = SelectableTypes::Item;
    std::int32_t _requiredLevel = 1;
    std::int32_t _cost = 0;

    // The empty identifier when _guid does not parse.
    Guid GetGuid() const;
    float ScratchValue() const { return _scratchValue; }
    float TapValue() const { return _tapValue; }
    float LickValue() const { return _lickValue; }
    const std::string& Name() const { return _name; }
    SelectableTypes SelectableType() const { return _selectableType; }
    std::int32_t RequiredLevel() const { return _requiredLevel; }
    std::int32_t Cost() const { return _cost; }

    void RefreshGuid();
    void RefreshTriggerValues();
};

}  // namespace Hushvale
