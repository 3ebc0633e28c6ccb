/*
 * Reads a settings record from JSON text and lays one record over another. Parse fills every
 * field, leaving blank, zero or false where the text has nothing usable, and CopyFrom then treats
 * blank texts and a zero version as "not given" while taking the flags as they stand. VorGm relies
 * on that pairing: the build's settings are in place first, and the record in the registration
 * answer is parsed and copied over them.
 */
#include "gm/game_settings.hpp"

#include <cmath>
#include <limits>

#include "runtime/json.hpp"

namespace VantorGM {

using VantorUtilities::FindIn;
using VantorUtilities::JsonDictionary;
using VantorUtilities::JsonValue;

namespace {

std::string TextOf(const JsonDictionary& d, std::string_view key) {
    const JsonValue* v = FindIn(d, key);
    if (v == nullptr) return {};
    if (const std::string* s = v->AsString()) return *s;
    return {};  // a number or an object where a text belongs reads as absent
}

// A missing flag and an unreadable one both come out false. Integers count as flags, so 1 is true
// and 0 is false, but a text such as "true" is not converted.
bool BoolOf(const JsonDictionary& d, std::string_view key) {
    const JsonValue* v = FindIn(d, key);
    if (v == nullptr) return false;
    if (const bool* b = v->AsBool()) return *b;
    if (const std::int64_t* i = v->AsInteger()) return *i != 0;
    return false;
}

float FloatOf(const JsonDictionary& d, std::string_view key) {
    const JsonValue* v = FindIn(d, key);
    if (v == nullptr) return 0.0f;
    // Held as a double so that the range check comes before the cast: 1e39 does not fit a float,
    // and converting it would be undefined.
    double value = 0.0;
    if (const double* x = v->AsDouble()) {
        value = *x;
    } else if (const std::int64_t* i = v->AsInteger()) {
        value = static_cast<double>(*i);
    } else {
        return 0.0f;
    }
    // Out of float range is unusable as a version: read as absent.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(value);
}

}  // namespace

VorGmGameSettings::VorGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled, bool subscriptionEnabled,
                                     bool persistentProgressEnabled)
    : PersistentProgressEnabled(persistentProgressEnabled),
      appStoreId(std::move(appStoreId)),
      subscriptionEnabled(subscriptionEnabled),
      legacyMarketingEnabled(legacyMarketingEnabled) {}

// Fails only when the text is not JSON or its top level is not an object. Fields are gathered in a
// local record, so out stays untouched on failure.
bool VorGmGameSettings::Parse(std::string_view text, VorGmGameSettings& out) {
    auto parsed = VantorUtilities::Json::Deserialize(text);
    const JsonDictionary* d = parsed ? parsed->AsDictionary() : nullptr;
    if (d == nullptr) return false;
    VorGmGameSettings s;
    s.adjustFirstOpenEvent = TextOf(*d, "adjustFirstOpenEvent");
    s.adjustFirstLevelCompletedEvent = TextOf(*d, "adjustFirstLevelCompletedEvent");
    s.adjustInterstitialAttemptEvent = TextOf(*d, "adjustInterstitialAttemptEvent");
    s.adjustInterstitialShowEvent = TextOf(*d, "adjustInterstitialShowEvent");
    s.adjustRewardedShowEvent = TextOf(*d, "adjustRewardedShowEvent");
    s.adjustPaymentInitEvent = TextOf(*d, "adjustPaymentInitEvent");
    s.adjustGiftEvent = TextOf(*d, "adjustGiftEvent");
    s.minClientVersion = FloatOf(*d, "minClientVersion");
    s.appStoreId = TextOf(*d, "appStoreId");
    s.trackProgress = BoolOf(*d, "trackProgress");
    s.pushEnabled = BoolOf(*d, "pushEnabled");
    s.liveTuneEnabled = BoolOf(*d, "liveTuneEnabled");
    s.subscriptionEnabled = BoolOf(*d, "subscriptionEnabled");
    s.leaderboardEnabled = BoolOf(*d, "leaderboardEnabled");
    s.legacyMarketingEnabled = BoolOf(*d, "legacyMarketingEnabled");
    s.PersistentProgressEnabled = BoolOf(*d, "PersistentProgressEnabled");
    out = std::move(s);
    return true;
}

// Flags have no "not given" state, so one absent from the parsed record switches the feature off
// here. PersistentProgressEnabled is not copied: the VorGm constructor has already handed it to
// the progress service.
void VorGmGameSettings::CopyFrom(const VorGmGameSettings& other) {
    auto take = [](std::string& into, const std::string& from) {
        if (!from.empty()) into = from;
    };
    take(adjustFirstOpenEvent, other.adjustFirstOpenEvent);
    take(adjustFirstLevelCompletedEvent, other.adjustFirstLevelCompletedEvent);
    take(adjustInterstitialAttemptEvent, other.adjustInterstitialAttemptEvent);
    take(adjustInterstitialShowEvent, other.adjustInterstitialShowEvent);
    take(adjustRewardedShowEvent, other.adjustRewardedShowEvent);
    take(adjustPaymentInitEvent, other.adjustPaymentInitEvent);
    take(adjustGiftEvent, other.adjustGiftEvent);
    // Zero means no version was given: with 1.5 here, an incoming 0 keeps 1.5 and an incoming 1.6
    // replaces it.
    if (std::fabs(other.minClientVersion) > std::numeric_limits<float>::denorm_min())
        minClientVersion = other.minClientVersion;
    take(appStoreId, other.appStoreId);
    trackProgress = other.trackProgress;
    pushEnabled = other.pushEnabled;
    liveTuneEnabled = other.liveTuneEnabled;
    subscriptionEnabled = other.subscriptionEnabled;
    leaderboardEnabled = other.leaderboardEnabled;
    legacyMarketingEnabled = other.legacyMarketingEnabled;
}

}  // namespace VantorGM
