/*
 * Keeps one set of installed SDK objects and supplies recording ones where none has been set. The
 * getters of AnalyticsSdks look in the shared state, create a missing SDK on first use and hand it
 * the default recorder, which is itself created once. The recording classes turn the calls that
 * act on an SDK into SdkCall entries; the lookups and conversions (GetAppsFlyerId,
 * CallbackStringToDictionary, ToJson) leave no entry. Listeners and delegates run synchronously
 * inside the call that triggers them, so callers must be ready for a callback before StartSdk or
 * Init returns.
 */
#include "analytics/sdks.hpp"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/preferences.hpp"

namespace VantorAnalytics {

namespace {

using VantorUtilities::JsonValue;

// Builds the entry for one call. The numeric value stays unset, so the entries made in these
// classes are written with a null "value".
SdkCall Call(const char* tool, const char* call, std::string eventId = {},
             std::optional<JsonDictionary> parameters = std::nullopt) {
    SdkCall c;
    c.tool = tool;
    c.call = call;
    c.eventId = std::move(eventId);
    c.parameters = std::move(parameters);
    return c;
}

// Keeps the order of the pairs, and a repeated key is appended again rather than merged here.
JsonDictionary ValuesToDictionary(const EventValues& values) {
    JsonDictionary out;
    for (const auto& [key, value] : values) out.emplace_back(key, value);
    return out;
}

constexpr const char* kRecordedAppsFlyerIdKey = "analyticsRecordedAppsFlyerId";

struct Installed {
    std::shared_ptr<SdkRecorder> recorder;
    std::shared_ptr<GameAnalyticsSdk> gameAnalytics;
    std::shared_ptr<EngineAnalyticsService> engineAnalytics;
    std::shared_ptr<AppsFlyerSdk> appsFlyer;
    std::shared_ptr<FacebookSdk> facebook;
};
// Created on first use, which also registers the reset. A restart drops the SDKs and the recorder
// together, so the next getter builds fresh ones against the new run's data directory.
Installed& S() {
    static Installed state;
    static engine::ResetOnRestart reset([] { state = Installed{}; });
    return state;
}

}  // namespace

void RecordingGameAnalytics::SetCustomId(const std::string& userId) {
    _recorder->Record(Call("GameAnalytics", "SetCustomId", {}, JsonDictionary{{"customId", userId}}));
}
void RecordingGameAnalytics::Initialize() { _recorder->Record(Call("GameAnalytics", "Initialize")); }
void RecordingGameAnalytics::NewDesignEvent(const std::string& eventId) {
    _recorder->Record(Call("GameAnalytics", "NewDesignEvent", eventId));
}

void RecordingEngineAnalytics::CustomEvent(const std::string& eventName,
                                           const std::optional<JsonDictionary>& parameters) {
    _recorder->Record(Call("EngineAnalytics", "CustomEvent", eventName, parameters));
}

void RecordingAppsFlyer::SetIsDebug(bool on) {
    _recorder->Record(Call("AppsFlyer", "SetIsDebug", {}, JsonDictionary{{"on", on}}));
}
void RecordingAppsFlyer::SetCustomerUserId(const std::string& id) {
    _recorder->Record(Call("AppsFlyer", "SetCustomerUserId", {}, JsonDictionary{{"customerUserId", id}}));
}
void RecordingAppsFlyer::SetCollectAndroidId(bool on) {
    _recorder->Record(Call("AppsFlyer", "SetCollectAndroidId", {}, JsonDictionary{{"on", on}}));
}
void RecordingAppsFlyer::InitSdk(const std::string& devKey, const std::string& appId,
                                 AppsFlyerConversionListener* listener) {
    // Held as a plain pointer without ownership: the listener must outlive later StartSdk calls,
    // or be replaced by another InitSdk. A null listener turns delivery off.
    _listener = listener;
    // The developer key is a build secret: the record only says whether one was given.
    _recorder->Record(
        Call("AppsFlyer", "InitSdk", {}, JsonDictionary{{"devKeyGiven", !devKey.empty()}, {"appId", appId}}));
}
void RecordingAppsFlyer::StartSdk() {
    _recorder->Record(Call("AppsFlyer", "StartSdk"));
    if (_listener == nullptr) return;
    // The two knobs are independent: with both set, the listener hears the success first and then
    // the failure. They are not cleared, so a second StartSdk delivers them again.
    if (conversionDataOnStart) _listener->onConversionDataSuccess(*conversionDataOnStart);
    if (conversionErrorOnStart) _listener->onConversionDataFail(*conversionErrorOnStart);
}
std::string RecordingAppsFlyer::GetAppsFlyerId() {
    auto& prefs = engine::Prefs();
    std::string id = prefs.GetString(kRecordedAppsFlyerIdKey, "");
    // An empty string means no id has been stored yet. Later calls return the stored text
    // unchanged, so the id survives restarts as long as the preferences do.
    if (id.empty()) {
        // The SDK's form: milliseconds since 1970, a dash, nineteen digits. Drawn outside the game's
        // seeded random source, so recording never changes what a seeded run plays.
        std::random_device device;
        // Two draws are joined into one 64-bit number, and the remainder keeps it below 10^19,
        // which is at most nineteen digits.
        const std::uint64_t digits =
            ((static_cast<std::uint64_t>(device()) << 32) | device()) % 10'000'000'000'000'000'000ULL;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            engine::Application::Current().Utc().Now().time_since_epoch())
                            .count();
        // Thirteen digits, a dash and nineteen digits make 33 characters, which fits with the
        // terminator. Leading zeros keep the width fixed: a draw of 42 is written as seventeen
        // zeros and then 42.
        char text[48];
        std::snprintf(text, sizeof text, "%013" PRId64 "-%019" PRIu64, static_cast<std::int64_t>(ms), digits);
        id = text;
        prefs.SetString(kRecordedAppsFlyerIdKey, id);
    }
    return id;
}
JsonDictionary RecordingAppsFlyer::CallbackStringToDictionary(const std::string& text) {
    auto parsed = VantorUtilities::Json::Deserialize(text);
    // Text that does not parse and JSON of another kind, such as an array, both end as a null
    // pointer here and give an empty dictionary. The result is a copy, because the parsed value
    // ends with this function.
    const auto* dictionary = parsed ? parsed->AsDictionary() : nullptr;
    return dictionary ? *dictionary : JsonDictionary{};
}
void RecordingAppsFlyer::SendEvent(const std::string& eventName, const EventValues& values) {
    _recorder->Record(Call("AppsFlyer", "SendEvent", eventName, ValuesToDictionary(values)));
}
std::string RecordingAppsFlyer::ToJson(const JsonDictionary& map) { return VantorUtilities::Json::Serialize(map); }

void RecordingFacebook::Init(InitDelegate onInitComplete, HideUnityDelegate onHideUnity) {
    _recorder->Record(Call("Facebook", "Init"));
    // Both delegates must be stored before CompleteInit, which calls the first of them. Unless
    // completion is postponed, that happens before Init returns.
    _onInit = std::move(onInitComplete);
    _onHide = std::move(onHideUnity);
    if (!completeInitLater) CompleteInit(initSucceeds);
}
void RecordingFacebook::CompleteInit(bool succeeded) {
    // Set before the callback, so the callback can ask IsInitialized for the outcome; it runs
    // after a failure too. The delegate is moved out first, so it runs once per Init, and a
    // callback that calls Init again does not have its new delegate wiped.
    _initialized = succeeded;
    if (auto done = std::exchange(_onInit, nullptr)) done();
}
void RecordingFacebook::HideGame(bool hidden) {
    // The delegate is told whether the game is shown, hence the negation: HideGame(true) passes
    // false. Before Init there is no delegate and nothing happens.
    if (_onHide) _onHide(!hidden);
}
void RecordingFacebook::SetAdvertiserTrackingEnabled(bool enabled) {
    _recorder->Record(Call("Facebook", "SetAdvertiserTrackingEnabled", {}, JsonDictionary{{"enabled", enabled}}));
}
void RecordingFacebook::ActivateApp() { _recorder->Record(Call("Facebook", "ActivateApp")); }

std::shared_ptr<SdkRecorder> AnalyticsSdks::DefaultRecorder() {
    auto& s = S();
    // The choice between file and no output is made once and kept until a restart or UseRecorders;
    // a data directory set later is not noticed.
    if (!s.recorder) {
        const std::string& dir = engine::Application::Current().DataDir();
        if (dir.empty()) {
            s.recorder = std::make_shared<NullRecorder>();
        } else {
            s.recorder = std::make_shared<JsonLinesRecorder>((std::filesystem::path(dir) / "analytics.jsonl").string());
        }
    }
    return s.recorder;
}

// The four getters work alike. The returned reference is valid only while this SDK stays
// installed: Use or a restart can destroy the object, so fetch it again for each use instead of
// storing it.
GameAnalyticsSdk& AnalyticsSdks::GameAnalytics() {
    auto& s = S();
    if (!s.gameAnalytics) s.gameAnalytics = std::make_shared<RecordingGameAnalytics>(DefaultRecorder());
    return *s.gameAnalytics;
}
EngineAnalyticsService& AnalyticsSdks::EngineAnalytics() {
    auto& s = S();
    if (!s.engineAnalytics) s.engineAnalytics = std::make_shared<RecordingEngineAnalytics>(DefaultRecorder());
    return *s.engineAnalytics;
}
AppsFlyerSdk& AnalyticsSdks::AppsFlyer() {
    auto& s = S();
    if (!s.appsFlyer) s.appsFlyer = std::make_shared<RecordingAppsFlyer>(DefaultRecorder());
    return *s.appsFlyer;
}
FacebookSdk& AnalyticsSdks::Facebook() {
    auto& s = S();
    if (!s.facebook) s.facebook = std::make_shared<RecordingFacebook>(DefaultRecorder());
    return *s.facebook;
}

// Installing null is allowed and amounts to a reset: the next getter finds the slot empty and
// creates a recording SDK.
void AnalyticsSdks::Use(std::shared_ptr<GameAnalyticsSdk> sdk) { S().gameAnalytics = std::move(sdk); }
void AnalyticsSdks::Use(std::shared_ptr<EngineAnalyticsService> sdk) { S().engineAnalytics = std::move(sdk); }
void AnalyticsSdks::Use(std::shared_ptr<AppsFlyerSdk> sdk) { S().appsFlyer = std::move(sdk); }
void AnalyticsSdks::Use(std::shared_ptr<FacebookSdk> sdk) { S().facebook = std::move(sdk); }

std::shared_ptr<RecordingAppsFlyer> AnalyticsSdks::UseRecorders(std::shared_ptr<SdkRecorder> recorder) {
    // Also replaces the default recorder, so an SDK created later by a getter writes to the same
    // place as these four.
    S().recorder = recorder;
    Use(std::shared_ptr<GameAnalyticsSdk>(std::make_shared<RecordingGameAnalytics>(recorder)));
    Use(std::shared_ptr<EngineAnalyticsService>(std::make_shared<RecordingEngineAnalytics>(recorder)));
    auto appsFlyer = std::make_shared<RecordingAppsFlyer>(recorder);
    Use(std::shared_ptr<AppsFlyerSdk>(appsFlyer));
    Use(std::shared_ptr<FacebookSdk>(std::make_shared<RecordingFacebook>(recorder)));
    return appsFlyer;
}

}  // namespace VantorAnalytics
