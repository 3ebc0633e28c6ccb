/*
 * Sets up the services a run needs before play: the HTTP client and management controller, then
 * the analytics controllers on recording SDKs. The management settings start from a JSON file in
 * the content folder, after which the command line and the key lookup overwrite single fields and
 * the finished struct moves into the controller. A missing key or unreadable file is logged and
 * start-up carries on.
 */
#include "gm_startup.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analytics/sdks.hpp"
#include "analytics/vor_analytics_controller.hpp"
#include "analytics/vor_facebook_controller.hpp"
#include "analytics/vor_gm_apps_flyer_controller.hpp"
#include "engine/http.hpp"
#include "engine/log.hpp"
#include "gm/gm_build_settings.hpp"
#include "gm/vor_gm_controller.hpp"

namespace app {

namespace {

std::string SettingsFile() { return ContentDir() + "/gm_settings.json"; }

}  // namespace

std::string ContentDir() {
    // The environment variable counts only when it is set and not empty; otherwise the
    // compile-time macro of the same name supplies the folder.
    if (const char* dir = std::getenv("HUSHVALE_CONTENT_DIR"); dir != nullptr && *dir != '\0') return dir;
    return HUSHVALE_CONTENT_DIR;
}

void StartManagementClient(const Options& options, engine::Application& application) {
    engine::HttpSettings http;
    http.caFile = options.caFile;
    application.Service<engine::HttpClient>().Configure(http);

    std::string error;
    auto settings = VantorGM::GmBuildSettings::Load(SettingsFile(), &error);
    if (!settings) {
        engine::Log::Error("Management client settings: " + error + "; the client starts without a game id.");
        // Default settings stand in for the unreadable file, so the lines below can dereference
        // the optional and --tracker still applies.
        settings.emplace();
    }
    if (!options.tracker.empty()) settings->trackerUrl = options.tracker;
    settings->secretKey = VantorGM::GmBuildSettings::LoadSecretKey(application.DataDir());
    if (settings->secretKey.empty())
        engine::Log::Warning(std::string("No management client secret key: set ") +
                             VantorGM::GmBuildSettings::kSecretKeyVariable + " or put " +
                             VantorGM::GmBuildSettings::kSecretFileName + " in the data directory.");
    // Tested after the override, so it covers whichever address is in force. A --tracker value has
    // already passed the same test during parsing.
    std::string why;
    if (!engine::IsAllowedRequestUrl(settings->trackerUrl, &why)) engine::Log::Error("Tracker address refused: " + why);

    auto* object = engine::CreateObject("VorGmController");
    object->AddComponent<VantorGames::VorGmController>(std::move(*settings));
}

void StartAnalytics(const Options& options, engine::Application&) {
    namespace analytics = VantorAnalytics;
    auto appsFlyer = analytics::AnalyticsSdks::UseRecorders(analytics::AnalyticsSdks::DefaultRecorder());
    if (!options.conversionData.empty()) {
        std::ifstream in(options.conversionData);
        std::ostringstream text;
        text << in.rdbuf();
        // A failed open sets failbit rather than badbit, so is_open() is asked as well. An empty
        // file passes and yields an empty string.
        if (in.bad() || !in.is_open()) {
            engine::Log::Error("Cannot read the conversion data file " + options.conversionData);
        } else {
            appsFlyer->conversionDataOnStart = text.str();
        }
    }
    // The hub first: its connectors must listen before the client registers and "FirstOpen" goes out.
    engine::CreateObject("VorAnalyticsController")->AddComponent<analytics::VorAnalyticsController>();
    // The developer key is the build's secret, never part of the code.
    const char* devKey = std::getenv("HUSHVALE_APPSFLYER_DEV_KEY");
    // An unset variable becomes an empty string, so the controller is not handed a null pointer.
    engine::CreateObject("VorGMAppsFlyerController")
        ->AddComponent<analytics::VorGMAppsFlyerController>(devKey != nullptr ? devKey : "");
    analytics::VorFacebookController::Initialize();
}

}  // namespace app
