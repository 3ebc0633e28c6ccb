#include "gm/vor_gm_reporting.hpp"

#include <fmt/format.h>

#include "engine/class_state.hpp"
#include "engine/http.hpp"
#include "gm/tracker_requests.hpp"
#include "gm/vor_gm_config.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "runtime/coroutine_controller.hpp"
#include "text_form.hpp"

namespace VantorGM {

using VantorUtilities::CoroutineController;
using VantorUtilities::DebugLevels;
using VantorUtilities::FindIn;

namespace {

constexpr const char* kNotInitialized = "Vantor GM is NOT initialized yet!";

// Holds the last accepted attribution answer. As a function static it is built on first use, so it
// does not depend on the order in which globals are initialized.
std::optional<Parameters>& AttributionParameters() {
    static std::optional<Parameters> parameters;
    return parameters;
}
// Empties the shared answer, which would otherwise outlive the reporting object as a static.
engine::ResetOnRestart g_reset([] { AttributionParameters().reset(); });

// The registered client's configuration, or null (with the error logged) before registration.
VorGmConfig* RegisteredConfig() {
    // Both conditions are needed: callers dereference the result after a single null check.
    if (!VorGm::IsInitialized() || VorGm::Config() == nullptr) {
        VorGmReporting::Log.Error(kNotInitialized);
        return nullptr;
    }
    return VorGm::Config();
}

std::string FailureText(const char* what, const engine::HttpResponse& response) {
    return fmt::format("{0}\nresponseCode: {1}\nerror: {2}\ntext: {3}", what, response.status, response.error,
                       LoggableText(response.body));
}

}  // namespace

VantorUtilities::VorLog VorGmReporting::Log("VorGm", DebugLevels::Debug);

VorGmReporting::VorGmReporting() {
    _advertisingIdHandler =
        VorGmConfig::AdvertisingIdReceived.Subscribe(this, &VorGmReporting::OnAdvertisingIdReceived);
    if (VorGmIDFAController::AuthorizationStatus() == IDFAAuthorizationStatus::NotDetermined) {
        _authorizationHandler = VorGmIDFAController::AuthorizationStatusChanged.Subscribe(
            this, &VorGmReporting::OnAuthorizationStatusChanged);
    }
    _vorGmSessionReporting = std::make_unique<VorGmSessionReporting>();
}

const std::optional<Parameters>& VorGmReporting::AppsFlyerAttributionParameters() { return AttributionParameters(); }

// The routine is held weakly, so a finished and released one counts as not running. Only the
// payment started last is tracked.
bool VorGmReporting::IsPaymentInProgress() const {
    auto routine = _paymentRoutine.lock();
    return routine && routine->Running();
}

// ---- payment ----

void VorGmReporting::Payment(bool isSubscription, std::string receipt, bool userInitiated, std::optional<double> price,
                             std::optional<std::string> currency, PaymentCallback callback) {
    VorGm::DoAfterInitialized(_life.Guard(
        [=, this, receipt = std::move(receipt), currency = std::move(currency), callback = std::move(callback)] {
            if (receipt.empty()) {
                Log.Error("Receipt is EMPTY!");
                if (callback) callback(false, std::nullopt);
                return;
            }
            Log.Debug("Payment is started");
            _paymentRoutine = CoroutineController::StartCoroutine(
                PaymentRoutine(isSubscription, receipt, userInitiated, price, currency, callback));
        }));
}

engine::Routine VorGmReporting::PaymentRoutine(bool isSubscription, std::string receipt, bool userInitiated,
                                               std::optional<double> price, std::optional<std::string> currency,
                                               PaymentCallback callback) {
    if (RegisteredConfig() == nullptr) co_return;
    Log.Debug(fmt::format("Payment:\nIsSubscription: {0}\nPrice: {1}\nCurrency: {2}\nIsNewPayment: {3}\nReceipt: {4}",
                          isSubscription ? "True" : "False", price ? InvariantNumber(*price) : std::string(),
                          currency.value_or(""), userInitiated ? "True" : "False", receipt));
    auto operation =
        engine::Http().Post(TrackerRequests::Payment(isSubscription, receipt, price, currency, userInitiated));
    Log.Debug("Sending PAYMENT request");
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    // A transport failure hands the callback no answer, which lets the caller tell it from a
    // refusal by the server.
    if (response.status != 200) {
        Log.Error(fmt::format("Payment REJECTED! responseCode: {0} errorCode: {1}", response.status,
                              LoggableText(response.body)));
        if (callback) callback(false, std::nullopt);
        co_return;
    }
    std::optional<Parameters> answer;
    // Status 200 alone is not approval. When the result in the body is negative, the callback gets
    // false together with the parsed answer and can look up the reason.
    if (VorGmHelper::GetServerResult(response.body, answer)) {
        if (callback) callback(true, answer);
        Log.Info("Payment APPROVED!");
    } else if (callback) {
        callback(false, answer);
    }
}

// ---- attribution ----

void VorGmReporting::UpdatePlayerAttribution() {
    CoroutineController::StartCoroutine(UpdatePlayerAttributionRoutine());
}

engine::Routine VorGmReporting::UpdatePlayerAttributionRoutine() {
    VorGmConfig* config = RegisteredConfig();
    if (config == nullptr) co_return;
    // Copied before the yield, so the request does not depend on the configuration object staying
    // as it is.
    const std::string conversionData = config->ConversionData();
    if (conversionData.empty()) {
        Log.Error("Conversion Data is EMPTY!");
        co_return;
    }
    // Ends a retry as well, if another run has updated the attribution in the meantime.
    if (config->IsAttributionUpdated()) {
        Log.Error("Player Attribution data is ALREADY updated!");
        co_return;
    }
    auto operation = engine::Http().Post(TrackerRequests::UpdatePlayerAppsFlyerAttributes(conversionData));
    Log.Debug("Sending UpdatePlayerAppsFlyerAttributes request");
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    std::optional<Parameters> answer;
    // The pointer from before the request may be out of date, so it is fetched again and checked
    // before anything is written.
    config = VorGm::Config();
    if (config != nullptr && response.status == 200 && VorGmHelper::GetServerResult(response.body, answer)) {
        // The whole answer is kept for AppsFlyerAttributionParameters, while the configuration
        // stores just the four fields below.
        AttributionParameters() = answer;
        config->SetIsAttributionUpdated(true);
        // A field missing from the answer leaves the stored one untouched. The setter is passed as
        // a member pointer, so one lambda serves all four fields.
        const auto store = [&](const char* key, void (VorGmConfig::*set)(std::string_view)) {
            if (const auto* value = FindIn(*answer, key)) (config->*set)(TextForm(*value));
        };
        store("refSource", &VorGmConfig::SetRefSource);
        store("refCampaign", &VorGmConfig::SetRefCampaign);
        store("refAdGroup", &VorGmConfig::SetRefAdGroup);
        store("refCreative", &VorGmConfig::SetRefCreative);
        Log.Debug(fmt::format(
            "Player Attribution data is updated successfully:\nRefSource:{0}\nRefCampaign:{1}\nRefAdGroup:{2}\n"
            "RefCreative:{3}",
            LoggableText(config->RefSource()), LoggableText(config->RefCampaign()), LoggableText(config->RefAdGroup()),
            LoggableText(config->RefCreative())));
        co_return;
    }
    Log.Error(FailureText("UpdatePlayerAppsFlyerAttribution FAILED!", response));
    // Starts over from the top with all checks, and has no limit on attempts: it goes on until the
    // update is accepted or one of the checks ends it.
    CoroutineController::DoAfterGivenTime(_retryInterval, [] { UpdatePlayerAttribution(); });
}

// ---- push token ----

void VorGmReporting::UpdatePushToken(std::string pushToken, std::string oneSignalId) {
    Log.Debug(fmt::format("Token: {0}, OneSignalId: {1}", pushToken, oneSignalId));
    // Both strings are moved into the callback, because the parameters are gone by the time
    // initialization completes.
    VorGm::DoAfterInitialized([pushToken = std::move(pushToken), oneSignalId = std::move(oneSignalId)] {
        CoroutineController::StartCoroutine(UpdatePushTokenRoutine(pushToken, oneSignalId));
    });
}

// The request carries only the push token. The second id travels along so that a retry can pass it
// on again.
engine::Routine VorGmReporting::UpdatePushTokenRoutine(std::string pushToken, std::string oneSignalId) {
    if (pushToken.empty()) {
        Log.Error("Push token can NOT be empty");
        co_return;
    }
    // The flag says that a token was sent, not which one, so while it is set a different token
    // also stops here.
    if (VorGm::Config() != nullptr && VorGm::Config()->IsPushTokenSent()) {
        Log.Error("PushToken is ALREADY updated!");
        co_return;
    }
    if (RegisteredConfig() == nullptr) co_return;
    auto operation = engine::Http().Post(TrackerRequests::UpdatePlayerPushAttributes(pushToken));
    Log.Debug("Token: " + pushToken);
    co_yield operation;
    const engine::HttpResponse& response = operation->Response();
    std::optional<Parameters> answer;
    // The configuration is checked last because it may be gone after the yield, and the flag has
    // to be written to it.
    if (response.status == 200 && VorGmHelper::GetServerResult(response.body, answer) && VorGm::Config()) {
        Log.Debug("Push Token is updated successfully");
        VorGm::Config()->SetIsPushTokenSent(true);
        co_return;
    }
    Log.Error(FailureText("Push Attributes Update FAILED!", response));
    // The retry goes through UpdatePushToken, so it waits for initialization again and checks the
    // flag before posting.
    CoroutineController::DoAfterGivenTime(_retryInterval,
                                          [pushToken, oneSignalId] { UpdatePushToken(pushToken, oneSignalId); });
}

// ---- A/B test ----

void VorGmReporting::UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool)> callback) {
    CoroutineController::StartCoroutine(UpdateAbTestAttributesRoutine(abTestId, abTestGroup, std::move(callback)));
}

engine::Routine VorGmReporting::UpdateAbTestAttributesRoutine(int abTestId, int abTestGroup,
                                                              std::function<void(bool)> callback) {
    if (RegisteredConfig() == nullptr) co_return;
    auto operation = engine::Http().Post(TrackerRequests::UpdatePlayerAbTestAttributes(abTestId, abTestGroup));
    Log.Debug("Sending updatePlayerAbTestAttributes request");
    co_yield operation;
    // Success is judged by the HTTP status alone; the body is not read, unlike for payments.
    const bool ok = operation->Response().status == 200;
    if (ok) {
        Log.Debug("AB Test Attributes is updated successfully");
    } else {
        Log.Error("AB Test update FAILED!");
    }
    // Called once for either outcome. There is no retry here, so trying again is up to the caller.
    if (callback) callback(ok);
}

// ---- advertising id ----

void VorGmReporting::OnAdvertisingIdReceived() {
    // Whether this is the first session is read from the configuration, so the decision waits
    // until initialization is done.
    VorGmControllerBase::DoAfterInitialized([] {
        const VorGmConfig* config = VorGm::Config();
        if (config != nullptr && config->IsFirstSession()) {
            StartAdvertisingIdRoutine(false);
        } else {
            Log.Debug("Not First Session, Skip Advertiser Id Update");
        }
    });
}

void VorGmReporting::OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
    _authorizationHandler.Reset();
    // Authorization changes what the id means, so it goes out again even when it was sent before.
    if (status == IDFAAuthorizationStatus::Authorized) StartAdvertisingIdRoutine(true);
}

// The argument is true after an authorization change and lets the routine pass the check for an id
// that was already sent.
void VorGmReporting::StartAdvertisingIdRoutine(bool skipAdvertisingIdUpdated) {
    CoroutineController::StartCoroutine(UpdateAdvertisingIdRoutine(skipAdvertisingIdUpdated));
}

engine::Routine VorGmReporting::UpdateAdvertisingIdRoutine(bool skipAdvertisingIdUpdated) {
    const VorGmConfig* config = VorGm::Config();
    const std::string advertisingId = config != nullptr ? config->AdvertisingId() : std::string();
    // A null configuration yields an empty id and stops here, so config can be dereferenced below
    // without another check.
    if (advertisingId.empty() || advertisingId == VorGmConfig::kRefusedAdvertisingId) co_return;
    if (!VorGm::IsInitialized()) {
        // Starts a new routine after initialization instead of waiting in this one, so the id is
        // read afresh. The flag is passed on to keep a forced update forced.
        VorGm::DoAfterInitialized([skipAdvertisingIdUpdated] { StartAdvertisingIdRoutine(skipAdvertisingIdUpdated); });
        co_return;
    }
    // The sent flag stops the ordinary path only. After an authorization change the id is posted
    // even when the flag is set.
    if (!skipAdvertisingIdUpdated && config->IsAdvertisingIdUpdated()) {
        Log.Info("Advertising Id is ALREADY Sent!");
        co_return;
    }
    auto operation = engine::Http().Post(TrackerRequests::UpdatePlayerAdvertiserId(advertisingId));
    Log.Debug("Sending updatePlayerAdvertiserId request");
    co_yield operation;
    // The configuration is fetched again after the yield. If it is gone, the result can not be
    // recorded and the update is repeated.
    if (operation->Response().status == 200 && VorGm::Config() != nullptr) {
        Log.Debug("Player Advertising Id is updated successfully");
        VorGm::Config()->SetIsAdvertisingIdUpdated(true);
        co_return;
    }
    Log.Error("Player Advertising Id could NOT be updated! Retrying...");
    // The retry keeps the same argument and reads the id again, so a value that changed in the
    // meantime is the one sent.
    CoroutineController::DoAfterGivenTime(
        _retryInterval, [skipAdvertisingIdUpdated] { StartAdvertisingIdRoutine(skipAdvertisingIdUpdated); });
}

}  // namespace VantorGM
