/*
 * Exercises the reports sent about a player (attribution, push token, advertising id, payments and
 * A/B test changes) against scripted server answers. The first three are retried until the server
 * takes them and are then marked as sent in a way that outlives a restart, whereas a payment or an
 * A/B change is sent once and its result goes to a callback. Tests let simulated time pass and
 * count the requests recorded per endpoint. Loops clear `received` for each case, because those
 * counts and FailFirst both depend on it.
 */
#include "gm/vor_gm_reporting.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gm/vor_gm_config.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "reporting_fixture.hpp"

namespace {

using gm_testing::Field;
using gm_testing::Fields;
using VantorGM::VorGmConfig;
using VantorGM::VorGmReporting;

class VorGmReportingTest : public gm_testing::ReportingTest {
public:
    // The first `failures` requests to the endpoint fail with 500, the rest are taken.
    void FailFirst(const std::string& endpoint, int failures, std::string okBody = kOk) {
        // The request being answered is already in the count, so with failures = 2 the first and
        // second requests get 500 and the third is taken. The arguments are captured by copy
        // because the rule outlives this call.
        rules[endpoint] = [this, endpoint, failures, okBody](const Fields&) {
            const int seen = static_cast<int>(To(endpoint).size());
            return seen <= failures ? Answer::Reply(500, "busy") : Answer::Reply(200, okBody);
        };
    }
    void LateAdvertisingId(const std::string& id) {
        // The id has to be in the config before the event is raised, since the event carries no
        // value of its own.
        config->SetAdvertisingId(id);
        VorGmConfig::AdvertisingIdReceived.Raise();
    }
    void SendAllFacts() {
        config->SetConversionData(R"({"media_source":"ads"})");
        VorGmReporting::UpdatePlayerAttribution();
        VorGmReporting::UpdatePushToken("push-1", "os-1");
        LateAdvertisingId("ad-9");
        Frames(4);
    }
};

TEST_F(VorGmReportingTest, EachAccountFactIsSentOncePerInstallationAlsoAcrossARestart) {
    rules["updatePlayerAppsFlyerAttributes"] = [](const Fields&) {
        // The ad group is left out and refCreative is a number, to show that a missing referral
        // reads as empty text and 7 as "7".
        return Answer::Reply(200, R"({"ServerReturnCode":0,"refSource":"fb","refCampaign":"winter","refCreative":7})");
    };
    Register();
    SendAllFacts();
    ASSERT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);
    EXPECT_EQ(Field(To("updatePlayerAppsFlyerAttributes")[0], "conversionData"), R"({"media_source":"ads"})");
    ASSERT_EQ(To("updatePlayerPushAttributes").size(), 1u);
    EXPECT_EQ(Field(To("updatePlayerPushAttributes")[0], "pushToken"), "push-1");
    ASSERT_EQ(To("updatePlayerAdvertiserId").size(), 1u);
    EXPECT_EQ(Field(To("updatePlayerAdvertiserId")[0], "advertiserId"), "ad-9");
    EXPECT_EQ(Field(To("updatePlayerAdvertiserId")[0], "playerId"), "123456789012");
    EXPECT_TRUE(config->IsAttributionUpdated());
    EXPECT_TRUE(config->IsPushTokenSent());
    EXPECT_TRUE(config->IsAdvertisingIdUpdated());
    EXPECT_EQ(config->RefSource(), "fb");
    EXPECT_EQ(config->RefCampaign(), "winter");
    EXPECT_EQ(config->RefAdGroup(), "");
    EXPECT_EQ(config->RefCreative(), "7");

    SendAllFacts();
    EXPECT_TRUE(LogHas("Player Attribution data is ALREADY updated!"));
    EXPECT_TRUE(LogHas("PushToken is ALREADY updated!"));
    EXPECT_TRUE(LogHas("Advertising Id is ALREADY Sent!"));

    // The store is kept here, so the second process has to know from it that the facts were sent.
    // The advertising id is stopped by its own first-session check.
    Relaunch();
    Register();
    SendAllFacts();
    EXPECT_TRUE(LogHas("Not First Session, Skip Advertiser Id Update"));
    EXPECT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);
    EXPECT_EQ(To("updatePlayerPushAttributes").size(), 1u);
    EXPECT_EQ(To("updatePlayerAdvertiserId").size(), 1u);
}

TEST_F(VorGmReportingTest, FailedFactsAreRetriedEveryTenSecondsUntilTaken) {
    struct Case {
        const char* endpoint;
        const char* error;
        // A pointer to member lets each case name the config flag that must be true once its
        // endpoint has taken the fact.
        bool (VorGmConfig::*flag)() const;
    };
    for (const Case c :
         {Case{"updatePlayerAppsFlyerAttributes", "UpdatePlayerAppsFlyerAttribution FAILED!\nresponseCode: 500",
               &VorGmConfig::IsAttributionUpdated},
          Case{"updatePlayerPushAttributes", "Push Attributes Update FAILED!\nresponseCode: 500",
               &VorGmConfig::IsPushTokenSent},
          Case{"updatePlayerAdvertiserId", "Player Advertising Id could NOT be updated! Retrying...",
               &VorGmConfig::IsAdvertisingIdUpdated}}) {
        SCOPED_TRACE(c.endpoint);
        store->DeleteAll();
        received.clear();
        Relaunch();
        FailFirst(c.endpoint, 2);
        Register();
        SendAllFacts();
        EXPECT_TRUE(LogHas(c.error));
        // The first retry is due after ten seconds, so at 9.9 there is still one request. Another
        // 10.5 makes 20.4 seconds, past the second retry too, and that third request is the one
        // FailFirst lets through.
        Seconds(9.9);
        EXPECT_EQ(To(c.endpoint).size(), 1u);
        Seconds(10.5);
        EXPECT_EQ(To(c.endpoint).size(), 3u);
        EXPECT_TRUE(((*config).*c.flag)());
        Seconds(30);
        EXPECT_EQ(To(c.endpoint).size(), 3u);
    }
}

TEST_F(VorGmReportingTest, AnAttributionAnswerWithoutReferralsStillMarksItSent) {
    Register();
    config->SetConversionData("");
    VorGmReporting::UpdatePlayerAttribution();
    Frames(2);
    EXPECT_TRUE(LogHas("Conversion Data is EMPTY!"));
    config->SetConversionData("{}");
    VorGmReporting::UpdatePlayerAttribution();
    VorGmReporting::UpdatePlayerAttribution();  // refused while the first runs
    Frames(4);
    // Three calls make one request: the first found no conversion data, and the third came while
    // the second was still running.
    EXPECT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);
    EXPECT_TRUE(LogHas("Coroutine ALREADY exists!"));
    EXPECT_TRUE(config->IsAttributionUpdated());
    // The answer named no source, and this getter then reports "Organic".
    EXPECT_EQ(config->GetNonEmptyRefSource(), "Organic");
    ASSERT_TRUE(VorGmReporting::AppsFlyerAttributionParameters());
}

TEST_F(VorGmReportingTest, APaymentWaitsForRegistrationAndReportsTheAnswer) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool approved;
        bool answer;
    };
    for (const Case c :
         {Case{"approved", 200, R"({"ServerReturnCode":0,"valid":1})", true, true},
          Case{"refused", 200, R"({"ServerReturnCode":4})", false, true}, Case{"rejected", 402, "no", false, false}}) {
        SCOPED_TRACE(c.name);
        store->DeleteAll();
        received.clear();
        Relaunch();
        // The half-second delay keeps the payment open long enough to see IsPaymentInProgress
        // return true before the answer.
        rules["payment"] = [&c](const Fields&) { return Answer::Reply(c.status, c.body, 0.5); };
        const VantorGM::VorGm client{VantorGM::VorGmGameSettings{}};
        (void)client;
        std::optional<bool> approved;
        std::optional<VantorGM::Parameters> answer;
        Reporting().Payment(false, "receipt-1", true, 1.99, std::string("EUR"),
                            [&](bool ok, const std::optional<VantorGM::Parameters>& a) {
                                approved = ok;
                                answer = a;
                            });
        Frames(3);
        // The client exists but Initialize has not been called, so the payment is held back until
        // registration supplies the player id it must carry.
        EXPECT_TRUE(To("payment").empty());
        config = std::make_shared<VorGmConfig>(7, gm_testing::kSecret);
        VantorGM::VorGm::Initialize(config);
        Frames(4);
        ASSERT_EQ(To("payment").size(), 1u);
        EXPECT_TRUE(Reporting().IsPaymentInProgress());
        // The whole map is compared, so an extra field fails the test just as a missing one does.
        // Booleans go out as "0" and "1", and the price as the text 1.99.
        const Fields expected = {{"clientApiVersion", "1.2"},
                                 {"secretKey", gm_testing::kSecret},
                                 {"gameId", "7"},
                                 {"playerId", "123456789012"},
                                 {"isSubscription", "0"},
                                 {"receipt", "receipt-1"},
                                 {"price", "1.99"},
                                 {"currency", "EUR"},
                                 {"userInitiated", "1"}};
        EXPECT_EQ(To("payment")[0], expected);
        Seconds(1);
        ASSERT_TRUE(approved);
        EXPECT_EQ(*approved, c.approved);
        EXPECT_EQ(answer.has_value(), c.answer);
        EXPECT_FALSE(Reporting().IsPaymentInProgress());
        if (c.status != 200) {
            EXPECT_TRUE(LogHas("Payment REJECTED! responseCode: 402 errorCode: no"));
        }
        Seconds(20);
        EXPECT_EQ(To("payment").size(), 1u) << "a payment is never retried";
    }
}

TEST_F(VorGmReportingTest, AnEmptyReceiptIsRefusedWithoutARequest) {
    Register();
    std::optional<bool> approved;
    Reporting().Payment(true, "", false, std::nullopt, std::nullopt,
                        [&](bool ok, const std::optional<VantorGM::Parameters>&) { approved = ok; });
    EXPECT_TRUE(LogHas("Receipt is EMPTY!"));
    // The callback has run before any frame passes, so a caller must expect it from inside Payment
    // itself.
    ASSERT_TRUE(approved);
    EXPECT_FALSE(*approved);
    Frames(3);
    EXPECT_TRUE(To("payment").empty());
}

TEST_F(VorGmReportingTest, AbTestReassignmentCallsBackWithTheStatusAndIsNotRetried) {
    for (const long status : {200L, 500L}) {
        SCOPED_TRACE(status);
        received.clear();
        Relaunch();
        rules["updatePlayerAbTestAttributes"] = [status](const Fields&) { return Answer::Reply(status, ""); };
        Register();
        std::optional<bool> success;
        VorGmReporting::UpdateAbTestAttributes(9, 3, [&](bool ok) { success = ok; });
        // This is longer than the ten-second interval used for the account facts, so a retry would
        // show up as a second request.
        Seconds(15);
        ASSERT_EQ(To("updatePlayerAbTestAttributes").size(), 1u);
        EXPECT_EQ(Field(To("updatePlayerAbTestAttributes")[0], "abTestId"), "9");
        EXPECT_EQ(Field(To("updatePlayerAbTestAttributes")[0], "abTestGroup"), "3");
        ASSERT_TRUE(success);
        EXPECT_EQ(*success, status == 200);
        // Group 3 of test 9 was sent, yet the config keeps 4 even after a success.
        EXPECT_EQ(config->AbTestId, 4) << "the caller sets the assignment";
    }
    EXPECT_TRUE(LogHas("AB Test update FAILED!"));
}

TEST_F(VorGmReportingTest, AuthorizationSendsTheAdvertisingIdAgainEvenWhenItWasSent) {
    store->SetString("gmAdvertisingId", "ad-1");
    // Set before Register, so that the later change to Authorized arrives while the handler is
    // subscribed.
    VantorGM::VorGmIDFAController::SetAuthorizationStatus(VantorGM::IDFAAuthorizationStatus::NotDetermined);
    device->advertisingId = "ad-1";
    Register();
    EXPECT_TRUE(config->IsAdvertisingIdUpdated()) << "it went with the registration";
    Frames(3);
    EXPECT_TRUE(LogHas("Advertising Id is ALREADY Sent!"));
    // Authorization overrides the already-sent check: the same id, ad-1, now goes out in a request
    // of its own although its flag is already true.
    VantorGM::VorGmIDFAController::SetAuthorizationStatus(VantorGM::IDFAAuthorizationStatus::Authorized);
    Frames(3);
    ASSERT_EQ(To("updatePlayerAdvertiserId").size(), 1u);
    EXPECT_EQ(Field(To("updatePlayerAdvertiserId")[0], "advertiserId"), "ad-1");
    // The handler has unsubscribed itself: a later change sends nothing.
    VantorGM::VorGmIDFAController::SetAuthorizationStatus(VantorGM::IDFAAuthorizationStatus::Denied);
    VantorGM::VorGmIDFAController::SetAuthorizationStatus(VantorGM::IDFAAuthorizationStatus::Authorized);
    Frames(3);
    EXPECT_EQ(To("updatePlayerAdvertiserId").size(), 1u);
}

}  // namespace
