#pragma once
// The build's settings of the management client: the game id, the store and feature settings and the
// tracker address from a settings file shipped with the game; the secret key from the environment
// (HUSHVALE_GM_SECRET_KEY) or from a settings file in the data directory, never from the code.
#include <optional>
#include <string>

#include "gm/game_settings.hpp"

namespace VantorGM {

struct GmBuildSettings {
    int gameId = 0;
    std::string secretKey;  // never logged
    GameSettings gameSettings;
    std::string trackerUrl;  // ends in "/tracker"
    int simulatePlatform = 0;

    static constexpr const char* kSecretKeyVariable = "HUSHVALE_GM_SECRET_KEY";
    static constexpr const char* kSecretFileName = "gm_secret.json";  // {"secretKey": "..."}

    // Reads the shipped settings file. An unreadable file gives nullopt and, in error, why.
    static std::optional<GmBuildSettings> Load(const std::string& settingsFile, std::string* error = nullptr);
    // The secret key: the environment first, then the data directory's file; empty when neither has one.
    static std::string LoadSecretKey(const std::string& dataDir);
};

}  // namespace VantorGM
