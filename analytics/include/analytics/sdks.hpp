#pragma once
// The outside SDKs, as far as the game calls them: the GameAnalytics SDK, the engine's analytics service,
// the AppsFlyer attribution SDK and the Facebook SDK. Each has a recording implementation that tells a
// recorder every call; the same classes with a memory recorder and their knobs are the tests' fakes.
//
// AnalyticsSdks holds the ones in use (class-level, reset on restart). Until others are installed, the
// recording ones write to "analytics.jsonl" in the data directory (nothing without a data directory).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/sdk_recorder.hpp"
#include "runtime/json.hpp"

namespace VantorAnalytics {

using VantorUtilities::JsonDictionary;
// An attribution event's values: text to text, in insertion order.
using EventValues = std::vector<std::pair<std::string, std::string>>;

class GameAnalyticsSdk {
public:
    virtual ~GameAnalyticsSdk() = default;
    virtual void SetCustomId(const std::string& userId) = 0;
    virtual void Initialize() = 0;
    virtual void NewDesignEvent(const std::string& eventId) = 0;
};

class EngineAnalyticsService {
public:
    virtual ~EngineAnalyticsService() = default;
    virtual std::string DisplayName() const = 0;
    virtual void CustomEvent(const std::string& eventName, const std::optional<JsonDictionary>& parameters) = 0;
};

// The attribution SDK calls these on the frame thread.
class AppsFlyerConversionListener {
public:
    virtual ~AppsFlyerConversionListener() = default;
    virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
    virtual void onConversionDataFail(const std::string& error) = 0;
    virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
    virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

class AppsFlyerSdk {
public:
    virtual ~AppsFlyerSdk() = default;
    virtual void SetIsDebug(bool on) = 0;
    virtual void SetCustomerUserId(const std::string& id) = 0;
    virtual void SetCollectAndroidId(bool on) = 0;
    virtual void InitSdk(const std::string& devKey, const std::string& appId,
                         AppsFlyerConversionListener* listener) = 0;
    virtual void StartSdk() = 0;
    virtual std::string GetAppsFlyerId() = 0;
    // The callback text as a map; booleans stay booleans. Empty for text that is not a JSON object.
    virtual JsonDictionary CallbackStringToDictionary(const std::string& text) = 0;
    virtual void SendEvent(const std::string& eventName, const EventValues& values) = 0;
    virtual std::string ToJson(const JsonDictionary& map) = 0;
};

class FacebookSdk {
public:
    using InitDelegate = std::function<void()>;
    using HideUnityDelegate = std::function<void(bool isGameShown)>;
    virtual ~FacebookSdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Init(InitDelegate onInitComplete, HideUnityDelegate onHideUnity) = 0;
    virtual void SetAdvertiserTrackingEnabled(bool enabled) = 0;
    virtual void ActivateApp() = 0;
};

class RecordingGameAnalytics final : public GameAnalyticsSdk {
public:
    explicit RecordingGameAnalytics(std::shared_ptr<SdkRecorder> recorder) : _recorder(std::move(recorder)) {}
    void SetCustomId(const std::string& userId) override;
    void Initialize() override;
    void NewDesignEvent(const std::string& eventId) override;

private:
    std::shared_ptr<SdkRecorder> _recorder;
};

class RecordingEngineAnalytics final : public EngineAnalyticsService {
public:
    explicit RecordingEngineAnalytics(std::shared_ptr<SdkRecorder> recorder) : _recorder(std::move(recorder)) {}
    std::string DisplayName() const override { return "Engine Analytics"; }
    void CustomEvent(const std::string& eventName, const std::optional<JsonDictionary>& parameters) override;

private:
    std::shared_ptr<SdkRecorder> _recorder;
};

class RecordingAppsFlyer final : public AppsFlyerSdk {
public:
    explicit RecordingAppsFlyer(std::shared_ptr<SdkRecorder> recorder) : _recorder(std::move(recorder)) {}
    void SetIsDebug(bool on) override;
    void SetCustomerUserId(const std::string& id) override;
    void SetCollectAndroidId(bool on) override;
    void InitSdk(const std::string& devKey, const std::string& appId, AppsFlyerConversionListener* listener) override;
    // Delivers the scripted conversion data (or failure) to an initialized listener.
    void StartSdk() override;
    // The install's id: created once and kept in the preference store, as the SDK keeps its own.
    std::string GetAppsFlyerId() override;
    JsonDictionary CallbackStringToDictionary(const std::string& text) override;
    void SendEvent(const std::string& eventName, const EventValues& values) override;
    std::string ToJson(const JsonDictionary& map) override;

    // Knobs for tests and manual runs.
    std::optional<std::string> conversionDataOnStart;  // handed to the listener when the SDK starts
    std::optional<std::string> conversionErrorOnStart;
    AppsFlyerConversionListener* Listener() const { return _listener; }

private:
    std::shared_ptr<SdkRecorder> _recorder;
    AppsFlyerConversionListener* _listener = nullptr;
};

class RecordingFacebook final : public FacebookSdk {
public:
    explicit RecordingFacebook(std::shared_ptr<SdkRecorder> recorder) : _recorder(std::move(recorder)) {}
    bool IsInitialized() const override { return _initialized || alreadyInitialized; }
    // Completes at once unless completeInitLater is set; then CompleteInit finishes it.
    void Init(InitDelegate onInitComplete, HideUnityDelegate onHideUnity) override;
    void SetAdvertiserTrackingEnabled(bool enabled) override;
    void ActivateApp() override;

    bool completeInitLater = false;
    bool initSucceeds = true;
    bool alreadyInitialized = false;  // as if something else had started the SDK before
    void CompleteInit(bool succeeded);
    // The SDK showing (false) or hiding (true) its own interface over the game.
    void HideGame(bool hidden);

private:
    std::shared_ptr<SdkRecorder> _recorder;
    bool _initialized = false;
    InitDelegate _onInit;
    HideUnityDelegate _onHide;
};

class AnalyticsSdks {
public:
    AnalyticsSdks() = delete;
    static GameAnalyticsSdk& GameAnalytics();
    static EngineAnalyticsService& EngineAnalytics();
    static AppsFlyerSdk& AppsFlyer();
    static FacebookSdk& Facebook();

    static void Use(std::shared_ptr<GameAnalyticsSdk> sdk);
    static void Use(std::shared_ptr<EngineAnalyticsService> sdk);
    static void Use(std::shared_ptr<AppsFlyerSdk> sdk);
    static void Use(std::shared_ptr<FacebookSdk> sdk);
    // Recording implementations of all four on one recorder; returns the attribution one for its knobs.
    static std::shared_ptr<RecordingAppsFlyer> UseRecorders(std::shared_ptr<SdkRecorder> recorder);
    // The recorder the defaults write to: analytics.jsonl in the data directory.
    static std::shared_ptr<SdkRecorder> DefaultRecorder();
};

}  // namespace VantorAnalytics
