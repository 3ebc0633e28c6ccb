#pragma once
// Starts the social SDK once per run, tells it whether advertiser tracking is allowed (following the
// player's tracking-authorization answer where the platform asks) and reports the app's activation.
#include "runtime/vor_log.hpp"

namespace VantorAnalytics {

class VorFacebookController {
public:
    VorFacebookController() = delete;
    static VantorUtilities::VorLog _log;

    // Runs once per start of the application; later calls do nothing.
    static void Initialize();
};

}  // namespace VantorAnalytics
