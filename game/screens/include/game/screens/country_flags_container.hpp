#pragma once
// Country flags drawn as plain coloured stripes, by lower-case country code.
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/math.hpp"
#include "runtime/serializable_dictionary.hpp"

namespace Trialkit::VantorFakeLeaderboard::Scripts {

struct CountryFlag {
    std::vector<engine::Color> stripes;  // top to bottom, or left to right when vertical
    bool vertical = false;
};

using CountryFlagsDictionary = VantorUtilities::OrderedDictionary<std::string, CountryFlag>;

class CountryFlagsContainer {
public:
    // One plain grey stripe: the flag of an unknown country.
    static CountryFlag GreyFlag();

    CountryFlag _defaultFlag = GreyFlag();
    CountryFlagsDictionary _flags;

    // Null or empty codes log an error and look up "nan"; unknown codes give the default flag.
    const CountryFlag& GetFlag(const std::string& countryCode) const;
    // Uniform over the known codes; "nan" when there are none.
    std::string GetRandomCountryCode() const;
    const CountryFlagsDictionary& Flags() const { return _flags; }

    // {"default": flag, "flags": {"code": flag...}}, a flag being {"stripes": ["#rrggbb"...], "vertical": bool}.
    // Returns false (and says why) on a malformed document; codes are stored lower-cased.
    bool Load(const engine::Json& document, std::string* error);
};

}  // namespace Trialkit::VantorFakeLeaderboard::Scripts
