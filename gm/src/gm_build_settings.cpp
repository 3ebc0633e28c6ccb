/*
 * Loads the build's settings from a JSON file and finds the secret key. Load reads the file,
 * checks that it holds an object and passes each known key through Read, giving up at the first
 * one of the wrong type. The key is looked up separately by LoadSecretKey, which reports no
 * errors.
 */
#include "gm/gm_build_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/json.hpp"

namespace VantorGM {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing key is no error and leaves into at its default. Only a value that cannot be converted
// returns false and fills error, which may be null.
template <class T>
bool Read(const engine::Json& json, const char* key, T& into, std::string* error) {
    auto it = json.find(key);
    if (it == json.end()) return true;
    try {
        into = it->template get<T>();
        return true;
    } catch (const std::exception&) {
        if (error) *error = std::string("\"") + key + "\" has the wrong type";
        return false;
    }
}

}  // namespace

std::optional<GmBuildSettings> GmBuildSettings::Load(const std::string& settingsFile, std::string* error) {
    auto text = ReadFile(settingsFile);
    if (!text) {
        if (error) *error = "cannot read " + settingsFile;
        return std::nullopt;
    }
    auto json = engine::ParseJson(*text);
    if (!json || !json->is_object()) {
        if (error) *error = settingsFile + " is not a JSON object";
        return std::nullopt;
    }
    GmBuildSettings s;
    // The && chain stops at the first bad key, so error names that key and is not overwritten by a
    // later one.
    const bool ok = Read(*json, "gameId", s.gameId, error) && Read(*json, "trackerUrl", s.trackerUrl, error) &&
                    Read(*json, "appStoreId", s.gameSettings.AppStoreId, error) &&
                    Read(*json, "persistentProgressEnabled", s.gameSettings.PersistentProgressEnabled, error) &&
                    Read(*json, "subscriptionEnabled", s.gameSettings.SubscriptionEnabled, error) &&
                    Read(*json, "legacyMarketingEnabled", s.gameSettings.LegacyMarketingEnabled, error) &&
                    Read(*json, "simulatePlatform", s.simulatePlatform, error);
    if (!ok) return std::nullopt;
    return s;
}

// The environment variable wins when it is set and not blank; otherwise the file in dataDir is
// tried. Every failure, from an unreadable file to a non-text value, gives an empty result.
std::string GmBuildSettings::LoadSecretKey(const std::string& dataDir) {
    if (const char* env = std::getenv(kSecretKeyVariable); env != nullptr && *env != '\0') return env;
    if (dataDir.empty()) return {};
    auto text = ReadFile(dataDir + "/" + kSecretFileName);
    if (!text) return {};
    auto json = engine::ParseJson(*text);
    if (!json || !json->is_object()) return {};
    auto it = json->find("secretKey");
    if (it == json->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace VantorGM
