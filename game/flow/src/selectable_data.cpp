/*
 * Makes, reads and prints 16-byte ids and fills an item's stored fields with random values. The id
 * is kept as text: RefreshGuid writes it through ToString, and GetGuid parses it again on each
 * call. ToString puts dashes after bytes 4, 6, 8 and 10, which is just where TryParse demands them
 * in the 36-character form.
 */
#include "game/flow/selectable_data.hpp"

#include <cctype>

#include "engine/random.hpp"

namespace Hushvale {

namespace {
// Takes either letter case; -1 marks any other character, so callers can tell a bad one from the
// digit 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}
}  // namespace

Guid Guid::NewGuid() {
    Guid g;
    for (auto& b : g.bytes) b = static_cast<std::uint8_t>(engine::Random::Range(0, 256));
    // Only the top bits are fixed and the rest stay random: 0xF3 would become 0x43 here and 0xB3
    // under the mask for byte 8.
    g.bytes[6] = static_cast<std::uint8_t>((g.bytes[6] & 0x0f) | 0x40);  // version 4
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3f) | 0x80);  // variant 1
    return g;
}

bool Guid::TryParse(const std::string& text, Guid& out) {
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Rejects a missing dash as well as a misplaced one, so exactly 32 characters remain
            // for the loop below.
            if (dash != (text[i] == '-')) return false;
            if (!dash) digits += text[i];
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return false;
    }
    Guid g;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = HexValue(digits[2 * i]);
        const int lo = HexValue(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        g.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Written only once all 16 bytes have parsed, so a failed call leaves out untouched.
    out = g;
    return true;
}

std::string Guid::ToString() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 0x0f];
    }
    return s;
}

// Text that does not parse gives the empty id instead of an error.
Guid SelectableData::GetGuid() const {
    Guid g;
    return Guid::TryParse(_guid, g) ? g : Guid::Empty();
}

void SelectableData::RefreshGuid() { _guid = Guid::NewGuid().ToString(); }

void SelectableData::RefreshTriggerValues() {
    auto draw = [] {
        float v = engine::Random::Range(0.0f, 100.0f);
        // Keeps the value below 100 even if the draw returns its upper bound.
        return v >= 100.0f ? 99.99f : v;
    };
    _scratchValue = draw();
    _tapValue = draw();
    _lickValue = draw();
}

}  // namespace Hushvale
