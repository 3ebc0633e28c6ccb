/*
 * Holds the flags drawn beside leaderboard entries as lists of coloured stripes, looked up by
 * country code. Load parses a JSON document into local copies and swaps them in at the end, so a
 * bad document leaves the present flags as they were. Codes are lowercased both when stored and
 * when looked up, which makes the lookup ignore case. An unknown code yields the default flag.
 */
#include "game/screens/country_flags_container.hpp"

#include <algorithm>
#include <cctype>

#include "engine/log.hpp"
#include "engine/random.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

namespace {

std::string Lower(std::string text) {
    // tolower is defined only for unsigned char values and EOF, so a negative char has to be
    // converted first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads exactly "#rrggbb" into an opaque colour, six hex digits gathered into one number:
// "#ff8000" becomes 0xff8000, whose bytes 255, 128 and 0 give about 1, 0.5 and 0. On failure `out`
// is untouched.
bool ParseColour(const std::string& text, engine::Color* out) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const int digit =
            std::isxdigit(static_cast<unsigned char>(text[i]))
                ? (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : std::tolower(text[i]) - 'a' + 10)
                : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *out = {((value >> 16) & 0xff) / 255.0f, ((value >> 8) & 0xff) / 255.0f, (value & 0xff) / 255.0f, 1.0f};
    return true;
}

// Needs at least one stripe. A bad colour midway leaves the flag partly filled, so callers pass a
// local copy and drop it on false.
bool ParseFlag(const engine::Json& j, CountryFlag* flag) {
    if (!j.is_object() || !j.contains("stripes") || !j["stripes"].is_array() || j["stripes"].empty()) return false;
    flag->stripes.clear();
    for (const auto& s : j["stripes"]) {
        engine::Color c;
        if (!s.is_string() || !ParseColour(s.get<std::string>(), &c)) return false;
        flag->stripes.push_back(c);
    }
    flag->vertical = j.value("vertical", false);
    return true;
}

}  // namespace

CountryFlag CountryFlagsContainer::GreyFlag() {
    CountryFlag flag;
    flag.stripes.push_back(engine::Color{0.6f, 0.6f, 0.6f, 1});
    return flag;
}

// Returns a reference into the container, so don't hold it across a Load, which replaces the
// table.
const CountryFlag& CountryFlagsContainer::GetFlag(const std::string& countryCode) const {
    std::string code = countryCode;
    if (code.empty()) {
        engine::Log::Error("Country Code is NULL or EMPTY!!!");
        code = "NaN";
    }
    const CountryFlag* found = _flags.Find(Lower(code));
    return found != nullptr ? *found : _defaultFlag;
}

std::string CountryFlagsContainer::GetRandomCountryCode() const {
    const auto codes = _flags.Keys();
    // The same key that GetFlag looks up for an empty code, once lowercased.
    if (codes.empty()) return "nan";
    return codes[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(codes.size())))];
}

bool CountryFlagsContainer::Load(const engine::Json& document, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (!document.is_object()) return fail("flags: not an object");
    // A document without "default" keeps the present default flag, while one without "flags"
    // empties the table.
    CountryFlag fallback = _defaultFlag;
    if (document.contains("default") && !ParseFlag(document["default"], &fallback))
        return fail("flags: the default flag needs \"stripes\" of \"#rrggbb\" colours");
    CountryFlagsDictionary flags;
    if (document.contains("flags")) {
        if (!document["flags"].is_object()) return fail("flags: \"flags\" is not an object");
        for (const auto& [code, value] : document["flags"].items()) {
            CountryFlag flag;
            if (code.empty() || !ParseFlag(value, &flag)) return fail("flags: bad flag for \"" + code + "\"");
            // Codes that differ only in case share one entry, and the one read later wins.
            flags[Lower(code)] = flag;
        }
    }
    _defaultFlag = fallback;
    _flags = std::move(flags);
    return true;
}

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
