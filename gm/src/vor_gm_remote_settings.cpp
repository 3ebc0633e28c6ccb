/*
 * Holds a dictionary of settings from the server and hands out its values by key and type.
 * ZelGmOnInitialized takes the settings that come with initialization and caches their text;
 * ZelGmOnStatusChanged falls back to that cache when there is no connection or initialization
 * failed. The getters go through Lookup, which refuses until settings count as received and
 * reports whether the key exists. _settingsSet records that one of the two sources was already
 * tried, so the cache is not loaded again without need.
 */
#include "gm/vor_gm_remote_settings.hpp"

#include <cmath>

#include "engine/application.hpp"
#include "engine/preferences.hpp"
#include "text_form.hpp"

namespace VantorGM {

using VantorUtilities::FindIn;
using VantorUtilities::Json;
using VantorUtilities::JsonDictionary;
using VantorUtilities::JsonValue;

namespace {

// An empty result makes ArrayOf drop the element. Ranges are checked before the casts, because
// converting a double that does not fit an int is undefined. 2.5 gives 2 and 3.5 gives 4.
std::optional<int> ToInt(const JsonValue& v) {
    if (const std::int64_t* i = v.AsInteger()) {
        if (*i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
        return static_cast<int>(*i);
    }
    if (const double* d = v.AsDouble()) {
        if (!std::isfinite(*d) || *d < INT32_MIN || *d > INT32_MAX) return std::nullopt;
        return static_cast<int>(std::nearbyint(*d));  // halves to even
    }
    if (const bool* b = v.AsBool()) return *b ? 1 : 0;
    if (const std::string* s = v.AsString()) return ParseInt(*s);
    return std::nullopt;
}

std::optional<float> ToFloat(const JsonValue& v) {
    if (const std::int64_t* i = v.AsInteger()) return static_cast<float>(*i);
    if (const double* d = v.AsDouble()) return static_cast<float>(*d);
    if (const bool* b = v.AsBool()) return *b ? 1.0f : 0.0f;
    if (const std::string* s = v.AsString()) return ParseFloat(*s);
    return std::nullopt;
}

std::optional<std::string> ToText(const JsonValue& v) {
    // A null element is left out instead of becoming text.
    if (v.IsNull()) return std::nullopt;
    return TextForm(v);
}

template <class T, class Convert>
std::vector<T> ArrayOf(const VorRemoteSettingsProvider& provider, const JsonValue* value, bool present,
                       std::vector<T> defaultValue, Convert convert) {
    // value may be null when present is false, so this test has to come before it is used.
    if (!present) return defaultValue;
    const auto* list = value->AsList();
    if (list == nullptr) {
        provider.Log.Error("Incoming object is NOT list!!!!");
        return defaultValue;
    }
    std::vector<T> out;
    for (const JsonValue& element : *list) {
        // Elements that do not convert are skipped: [1, null, 3] read as integers gives 1 and 3.
        // If none is left, or the list was empty, the default is returned.
        if (auto converted = convert(element)) out.push_back(std::move(*converted));
    }
    return out.empty() ? defaultValue : out;
}

}  // namespace

// The subscriptions are kept in members so that the handlers can end them with Reset.
VorGmRemoteSettings::VorGmRemoteSettings()
    : _initialized(VorGm::Initialized.Subscribe(this, &VorGmRemoteSettings::ZelGmOnInitialized)),
      _statusChanged(VorGm::StatusChanged.Subscribe(this, &VorGmRemoteSettings::ZelGmOnStatusChanged)) {}

VorGmRemoteSettings::~VorGmRemoteSettings() = default;

void VorGmRemoteSettings::TakeSettings(const std::string& text) {
    auto parsed = Json::Deserialize(text);
    if (parsed && parsed->AsDictionary() != nullptr) {
        _settings = std::move(*parsed->AsDictionary());
    } else {
        // Text that is not a JSON object removes the previous settings too, and the getters then
        // return their defaults.
        _settings.reset();
    }
}

void VorGmRemoteSettings::ZelGmOnStatusChanged(InitializationStatus status) {
    if (status != InitializationStatus::WaitingToConnectInternet && status != InitializationStatus::Failed) return;
    // The cache is needed once, so this handler stops listening. _initialized stays subscribed,
    // and a later successful start can still replace the cached settings.
    _statusChanged.Reset();
    LoadCached();
}

void VorGmRemoteSettings::LoadCached() {
    const bool cached = engine::Prefs().HasKey(_remoteSettingsKey);
    if (cached) TakeSettings(engine::Prefs().GetString(_remoteSettingsKey, ""));
    _settingsSet = true;
    // Without a cached copy this reports false, and Lookup keeps refusing. The settings are in
    // place before the flag is set, so code that checks it can read them.
    SetRemoteSettingsReceived(cached);
}

void VorGmRemoteSettings::ZelGmOnInitialized(const Parameters& parameters, const VorGmGameSettings&) {
    _initialized.Reset();
    _statusChanged.Reset();
    const JsonValue* value = FindIn(parameters, _remoteSettingsKey);
    if (value == nullptr) {
        Log.Debug("Server did NOT return any RemoteSettings");
        // Nothing came and nothing was loaded before: the cached copy, if any, is what the client has.
        if (!_settingsSet) LoadCached();
        return;
    }
    const std::string text = TextForm(*value);
    TakeSettings(text);
    // The text is cached as it was parsed, so LoadCached can pass it through the same
    // TakeSettings.
    engine::Prefs().SetString(_remoteSettingsKey, text);
    _settingsSet = true;
    SetRemoteSettingsReceived(true);
}

// The pointer leads into _settings and is valid until the next TakeSettings. A key that holds a
// JSON null still counts as present.
const JsonValue* VorGmRemoteSettings::Lookup(std::string_view key, bool& present) const {
    present = false;
    if (!IsRemoteSettingsReceived()) {
        Log.Error("ZelRemoteSettings did NOT received!");
        return nullptr;
    }
    if (!_settings) return nullptr;
    const JsonValue* value = FindIn(*_settings, key);
    present = value != nullptr;
    return value;
}

bool VorGmRemoteSettings::HasKey(std::string_view key) const {
    bool present = false;
    Lookup(key, present);
    return present;
}

// The default covers a missing key only: a value that is there but cannot be read as an integer
// gives 0. GetFloat and GetBool follow the same rule with 0 and false.
int VorGmRemoteSettings::GetInt(std::string_view key, int defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return present ? ParseIntOr(TextForm(*value), 0) : defaultValue;
}

float VorGmRemoteSettings::GetFloat(std::string_view key, float defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return present ? ParseFloat(TextForm(*value)).value_or(0.0f) : defaultValue;
}

bool VorGmRemoteSettings::GetBool(std::string_view key, bool defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return present ? ParseBool(TextForm(*value)).value_or(false) : defaultValue;
}

std::string VorGmRemoteSettings::GetString(std::string_view key, std::string defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return present ? TextForm(*value) : defaultValue;
}

JsonDictionary VorGmRemoteSettings::GetObject(std::string_view key, JsonDictionary defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    // Differs from the number getters: a value of the wrong type gives the default here. The
    // caller receives a copy of the dictionary.
    if (present && value->AsDictionary() != nullptr) return *value->AsDictionary();
    return defaultValue;
}

// Elements are converted by their JSON type through ToInt and not by way of TextForm as in GetInt,
// and bad ones are dropped instead of becoming 0.
std::vector<int> VorGmRemoteSettings::GetIntArray(std::string_view key, std::vector<int> defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return ArrayOf<int>(*this, value, present, std::move(defaultValue), ToInt);
}

std::vector<float> VorGmRemoteSettings::GetFloatArray(std::string_view key, std::vector<float> defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return ArrayOf<float>(*this, value, present, std::move(defaultValue), ToFloat);
}

std::vector<std::string> VorGmRemoteSettings::GetStringArray(std::string_view key,
                                                             std::vector<std::string> defaultValue) const {
    bool present = false;
    const JsonValue* value = Lookup(key, present);
    return ArrayOf<std::string>(*this, value, present, std::move(defaultValue), ToText);
}

}  // namespace VantorGM
