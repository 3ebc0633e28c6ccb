#pragma once
// The game's small constant holders: stat keys, screen content types, build information.
#include <string_view>

namespace Hushvale {

// Stat keys; also the preference-store keys.
struct StatKeys {
    static constexpr std::string_view CurrencyAmount = "CurrencyAmount";
    static constexpr std::string_view PlayerLevel = "PlayerLevel";
    static constexpr std::string_view Vibration = "Vibration";
    static constexpr std::string_view FirstLevelCompleted = "FirstLevelCompleted";
    static constexpr std::string_view LeaderboardLeagueTypeIndex = "LeaderboardLeagueTypeIndex";
    static constexpr std::string_view LeaderboardPosition = "LeaderboardPosition";
    static constexpr std::string_view Inventory = "Inventory";
    static constexpr std::string_view InitialTutorialShown = "InitialTutorialShown";
    static constexpr std::string_view FollowerCount = "FollowerCount";
};

// Content-type names of the game's screens, for the navigation framework.
struct GameContentTypes {
    static constexpr std::string_view GameOverPanel = "GameOverPanel";
    static constexpr std::string_view InGamePanel = "InGamePanel";
    static constexpr std::string_view LoadingPanel = "LoadingPanel";
    static constexpr std::string_view SocialMediaPanel = "SocialMediaPanel";
};

// Build information written by the build pipeline; the debug options show it.
struct JenkinsBuffer {
    static constexpr std::string_view ItemName = "HushvaleAndroid";
    static constexpr std::string_view BuildNumber = "29";
    static constexpr std::string_view BuildParameters =
        "Is Debug Mode: false,Is Log Mode: false,Is Local Mode: false,Is App Bundle: True";
};

// Carries nothing.
class GameConfig {};

}  // namespace Hushvale
