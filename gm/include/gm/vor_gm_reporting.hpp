#pragma once
// The account facts the tracker keeps about a player: store payments, the attribution record, the push
// token, the advertising id and A/B reassignments. Each stored flag marks a fact as sent, so it goes out
// once per installation; failed sends of the flagged facts are retried every 10 s. Also owns the session
// reporter and forwards the ad-reporting calls to it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/event.hpp"
#include "engine/lifetime.hpp"
#include "engine/routine.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "gm/vor_gm_session_reporting.hpp"
#include "runtime/vor_log.hpp"

namespace VantorUtilities {
class VorCoroutine;
}

namespace VantorGM {

class VorGmReporting {
public:
    using PaymentCallback = std::function<void(bool approved, const std::optional<Parameters>& answer)>;

    static constexpr float _retryInterval = 10.0f;
    static VantorUtilities::VorLog Log;

    VorGmReporting();
    VorGmReporting(const VorGmReporting&) = delete;
    VorGmReporting& operator=(const VorGmReporting&) = delete;

    bool IsPaymentInProgress() const;
    void SaveAdWatched(const ImpressionData& impressionData) { _vorGmSessionReporting->SaveAdWatched(impressionData); }
    void SaveAdWatched(VantorUtilities::AdFormat adFormat) { _vorGmSessionReporting->SaveAdWatched(adFormat); }
    void UpdateEstimatedAdRevenue(double revenue, const std::string& adFormat) {
        _vorGmSessionReporting->UpdateEstimatedAdRevenue(revenue, adFormat);
    }

    void Payment(bool isSubscription, std::string receipt, bool userInitiated, std::optional<double> price,
                 std::optional<std::string> currency, PaymentCallback callback);
    static void UpdatePlayerAttribution();
    static void UpdatePushToken(std::string pushToken, std::string oneSignalId);
    static void UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool success)> callback);

    // The parsed answer of the last attribution update.
    static const std::optional<Parameters>& AppsFlyerAttributionParameters();

    VorGmSessionReporting& SessionReporting() { return *_vorGmSessionReporting; }

private:
    static engine::Routine PaymentRoutine(bool isSubscription, std::string receipt, bool userInitiated,
                                          std::optional<double> price, std::optional<std::string> currency,
                                          PaymentCallback callback);
    static engine::Routine UpdatePlayerAttributionRoutine();
    static engine::Routine UpdatePushTokenRoutine(std::string pushToken, std::string oneSignalId);
    static engine::Routine UpdateAbTestAttributesRoutine(int abTestId, int abTestGroup,
                                                         std::function<void(bool)> callback);
    static engine::Routine UpdateAdvertisingIdRoutine(bool skipAdvertisingIdUpdated);
    static void StartAdvertisingIdRoutine(bool skipAdvertisingIdUpdated);
    void OnAdvertisingIdReceived();
    void OnAuthorizationStatusChanged(IDFAAuthorizationStatus status);

    std::weak_ptr<VantorUtilities::VorCoroutine> _paymentRoutine;
    std::unique_ptr<VorGmSessionReporting> _vorGmSessionReporting;
    engine::Subscription _advertisingIdHandler;
    engine::Subscription _authorizationHandler;
    engine::Lifetime _life;  // last: it ends first
};

}  // namespace VantorGM
