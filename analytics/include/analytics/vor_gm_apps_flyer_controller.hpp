#pragma once
// Connects the game to the attribution SDK: starts it with the device's identity, takes the install's
// conversion data (campaign, ad group, creative, or "Organic"), stores a trimmed copy of it on the first
// launch for the tracker, decides whether the session came through a deep link, and forwards the
// client's own attribution events (first session, tracking-authorization prompts and answers, levels).
#include <string>
#include <vector>

#include "analytics/sdks.hpp"
#include "engine/event.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "runtime/singleton_behaviour.hpp"
#include "runtime/vor_log.hpp"

namespace VantorAnalytics {

struct AppsFlyerUniversalLinkingConfig {
    static constexpr const char* kShortLinkDomain = ".onelink.me";
    std::string SubDomain;
    bool isTargetingAndroid = false;
    std::string PathPrefix;
    std::string Domain() const { return SubDomain + kShortLinkDomain; }
};

class VorGMAppsFlyerController final : public VantorUtilities::SingletonBehaviour<VorGMAppsFlyerController>,
                                       public AppsFlyerConversionListener {
public:
    // The developer key comes from the build (22 letters and digits issued for the app).
    explicit VorGMAppsFlyerController(std::string developerKey = {});
    ~VorGMAppsFlyerController() override;

    static VantorUtilities::VorLog Log;
    static const std::vector<std::string>& DefaultExcludedFields();

    engine::Event<bool> DeeplinkCheckCompleted;  // (hasStatus)

    bool IsDeeplinkCheckCompleted() const { return _isDeeplinkCheckCompleted; }
    // Setting true raises DeeplinkCheckCompleted(the status is not empty).
    void SetIsDeeplinkCheckCompleted(bool value);
    bool IsDeeplinkSession() const { return _afStatus != "Organic"; }
    const std::string& AfStatus() const { return _afStatus; }

    // Straight to the SDK, so callers need no instance of the controller.
    static void Report(const std::string& eventName, const EventValues& eventValues);
    void SendLevelReachedEvent(int level);
    std::string DictToStr(const VantorUtilities::JsonDictionary& map);

    void onConversionDataSuccess(const std::string& conversionData) override;
    void onConversionDataFail(const std::string& error) override;
    void onAppOpenAttribution(const std::string& attributionData) override;
    void onAppOpenAttributionFailure(const std::string& error) override;

    // Configured where the component is set up; the SDK is not fed from them here.
    int _attTimeoutInterval = 0;
    AppsFlyerUniversalLinkingConfig _universalLinkingConfig;
    bool _simulateDeeplink = false;
    AppsFlyerUniversalLinkingConfig _lastSavedConfig;

protected:
    void OnAwake() override {}
    void Start() override;
    void OnDestroy() override;

private:
    void SetAttribution(const std::string& afStatus);
    void OnNativeUiAuthorizationInitiated(bool atStart, bool isInitial, int count);
    void OnAuthorizationStatusChanged(VantorGM::IDFAAuthorizationStatus status);
    void ReportAuthorization(const std::string& result);

    std::vector<std::string> _excludedFieldList;
    std::string _developerKey;
    bool _isDeeplinkCheckCompleted = false;
    std::string _afStatus;
    engine::Subscription _statusHandler;
    engine::Subscription _nativeUiHandler;
};

}  // namespace VantorAnalytics
