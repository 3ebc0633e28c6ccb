/*
 * Takes the AppsFlyer controller from SDK start through the arrival of conversion data to the
 * tracker request. The scripted SDK delivers data or an error when it starts; the controller trims
 * the data, stores it as gmConversionData, raises DeeplinkCheckCompleted and sends the stored text
 * once the player is registered. Tests therefore set the SDK's answer before StartController and
 * choose whether Register comes before or after it. The last test covers the events that the
 * controller forwards to the SDK.
 */
#include "analytics/vor_gm_apps_flyer_controller.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "analytics_fixture.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "runtime/json.hpp"

namespace {

using analytics_testing::AnalyticsTest;
using analytics_testing::JsonDictionary;
using VantorAnalytics::VorGMAppsFlyerController;
using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGmIDFAController;
using VantorUtilities::Json;

// A non-organic first launch as the SDK delivers it: the campaign facts and the SDK's bookkeeping keys.
constexpr const char* kNonOrganic =
    R"({"af_status":"Non-organic","media_source":"tiktok","campaign":"spring","adgroup":"ag1","af_ad":"cr7",)"
    R"("click_time":"2026-12-01 10:00:00","is_first_launch":true,"iscache":false,"af_cpi":0.4,"ts":"17",)"
    R"("install_time":"2026-12-01 10:01:00","is_universal_link":null,"clickid":"x","orig_cost":"0.0",)"
    R"("match_type":"id_matching","af_message":"ok","retargeting_conversion_type":"none","af_r":"u",)"
    R"("agency":null,"http_referrer":"h","cost_cents_USD":"0","is_branded_link":null,)"
    R"("af_click_lookback":"7d","redirect_response_data":null})";

// Adds a controller whose completion event is caught in a member of the fixture, so a test can
// tell "not raised" from "raised with false".
class VorGMAppsFlyerControllerTest : public AnalyticsTest {
public:
    VorGMAppsFlyerController* StartController() {
        auto* controller = engine::CreateObject("VorGMAppsFlyerController")
                               ->AddComponent<VorGMAppsFlyerController>("abcdefghij0123456789AB");
        // Subscribes before the first frame, because the check can finish within that frame and a
        // later subscriber would miss it.
        controller->DeeplinkCheckCompleted.Subscribe([this](bool hasStatus) { completed = hasStatus; });
        Frames(1);
        return controller;
    }
    // Empty until the event is raised; after that it says whether the conversion data had a
    // status.
    std::optional<bool> completed;
};

TEST_F(VorGMAppsFlyerControllerTest, StartsTheSdkWithTheDeviceIdentity) {
    device->secureDeviceId = "dev-42";
    StartController();
    EXPECT_EQ(CallsOf("AppsFlyer"), (std::vector<std::string>{"SetIsDebug", "SetCustomerUserId", "SetCollectAndroidId",
                                                              "InitSdk", "StartSdk"}));
    const auto calls = recorder->Of("AppsFlyer");
    EXPECT_EQ(calls[0].parameters, (JsonDictionary{{"on", false}}));
    EXPECT_EQ(calls[1].parameters, (JsonDictionary{{"customerUserId", "dev-42"}}));
    // The recorded call says only that a key was given and does not hold the key, which is why a
    // flag is compared here.
    EXPECT_EQ(calls[3].parameters, (JsonDictionary{{"devKeyGiven", true}, {"appId", "com.hushvale.test"}}));
    EXPECT_TRUE(LogHas("Device ID: dev-42"));
}

TEST_F(VorGMAppsFlyerControllerTest, WithoutAnApplicationIdTheSdkStartsUninitialized) {
    device->applicationIdentifier.clear();
    // Data is ready for delivery, so the incomplete check below comes from the skipped InitSdk and
    // not from a lack of data. StartSdk is still called.
    appsFlyer->conversionDataOnStart = kNonOrganic;
    auto* controller = StartController();
    EXPECT_EQ(CallsOf("AppsFlyer"), (std::vector<std::string>{"SetIsDebug", "SetCustomerUserId", "StartSdk"}));
    EXPECT_TRUE(LogHas("Appsflyer cannot be initialized since AndroidId cannot be found in the project."));
    EXPECT_FALSE(controller->IsDeeplinkCheckCompleted()) << "no conversion data arrives";
}

TEST_F(VorGMAppsFlyerControllerTest, FailedConversionDataNeverCompletesTheCheck) {
    appsFlyer->conversionErrorOnStart = "timeout";
    // Registering first rules out that the tracker request is missing only because it is being
    // held.
    Register();
    auto* controller = StartController();
    Frames(3);
    EXPECT_TRUE(LogHas("didReceiveConversionDataWithError timeout"));
    EXPECT_FALSE(controller->IsDeeplinkCheckCompleted());
    // This tests whether the optional is empty: an event raised with false would make it fail as
    // well.
    EXPECT_FALSE(completed);
    EXPECT_EQ(Stored("gmConversionData"), "<absent>");
    EXPECT_TRUE(To("updatePlayerAppsFlyerAttributes").empty());
}

TEST_F(VorGMAppsFlyerControllerTest, NonOrganicFirstLaunchStoresTheTrimmedRecordAndSendsItToTheTracker) {
    // Has to be in place before the request goes out. The reply carries the attribution fields,
    // and two of them are looked for in the store at the end of the test.
    rules["updatePlayerAppsFlyerAttributes"] = [](const gm_testing::Fields&) {
        return Answer::Reply(200, R"({"ServerReturnCode":0,"refSource":"tiktok","refCampaign":"spring",)"
                                  R"("refAdGroup":"ag1","refCreative":"cr7"})");
    };
    appsFlyer->conversionDataOnStart = kNonOrganic;
    auto* controller = StartController();
    EXPECT_TRUE(controller->IsDeeplinkSession());
    EXPECT_EQ(completed, true);
    EXPECT_TRUE(LogHas("Valid Deeplink is FOUND!"));

    const auto stored = Json::Deserialize(Stored("gmConversionData"));
    ASSERT_TRUE(stored && stored->AsDictionary());
    const auto& record = *stored->AsDictionary();
    // Walks the controller's own exclusion list, so a key added there is covered without changing
    // the test. The comparison below then fixes exactly what remains.
    for (const auto& key : VorGMAppsFlyerController::DefaultExcludedFields())
        EXPECT_EQ(VantorUtilities::FindIn(record, key), nullptr) << key;
    const std::string appsFlyerId = appsFlyer->GetAppsFlyerId();
    // Five of the delivered keys survive. The sixth, appsFlyerId, was not in the data and is
    // filled in from the SDK.
    EXPECT_EQ(Json::Serialize(record), Json::Serialize(JsonDictionary{{"af_status", "Non-organic"},
                                                                      {"media_source", "tiktok"},
                                                                      {"campaign", "spring"},
                                                                      {"adgroup", "ag1"},
                                                                      {"af_ad", "cr7"},
                                                                      {"appsFlyerId", appsFlyerId}}));
    EXPECT_TRUE(To("updatePlayerAppsFlyerAttributes").empty()) << "held until registration";

    Register();
    Frames(3);
    ASSERT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);
    // The request must carry the same text that was stored, character for character, and not a
    // newly built one.
    EXPECT_EQ(gm_testing::Field(To("updatePlayerAppsFlyerAttributes")[0], "conversionData"),
              Stored("gmConversionData"));
    EXPECT_EQ(Stored("gmRefSource"), "tiktok");
    EXPECT_EQ(Stored("gmRefCreative"), "cr7");
    EXPECT_EQ(store->GetInt("gmIsAttributionUpdated", 0), 1);
}

// Only the status "Organic" is seen here to rule out a deeplink session. Data with no status at
// all counts as a deeplink, but the event then reports false, so the two flags are opposite in
// both cases.
TEST_F(VorGMAppsFlyerControllerTest, OrganicAndStatuslessInstalls) {
    struct Case {
        const char* data;
        bool deeplink;
        bool hasStatus;
        const char* line;
    };
    const Case cases[] = {
        {R"({"af_status":"Organic","is_first_launch":true,"appsFlyerId":"own-id"})", false, true,
         "Valid deeplink could NOT be found!"},
        {R"({"is_first_launch":true})", true, false, "Valid Deeplink is FOUND!"},
    };
    for (const auto& c : cases) {
        // The store is emptied before the relaunch so that the launch finds no earlier record.
        // Clearing the received requests makes the count of one hold for this case alone, and
        // resetting completed keeps the last case's value from being read again.
        store->DeleteAll();
        received.clear();
        Relaunch();
        completed.reset();
        appsFlyer->conversionDataOnStart = c.data;
        // Here registration comes before the data, the reverse of the non-organic test, and the
        // record is still sent exactly once.
        Register();
        auto* controller = StartController();
        Frames(3);
        EXPECT_EQ(controller->IsDeeplinkSession(), c.deeplink) << c.data;
        EXPECT_EQ(completed, c.hasStatus) << c.data;
        EXPECT_TRUE(LogHas(c.line)) << c.data;
        ASSERT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u) << c.data;
        EXPECT_EQ(gm_testing::Field(To("updatePlayerAppsFlyerAttributes")[0], "conversionData"),
                  Stored("gmConversionData"));
    }
    // No reply with attribution fields was scripted in this test, so no reference source may
    // appear in the store.
    EXPECT_EQ(Stored("gmRefSource"), "<absent>");
    // The organic record kept the id the SDK put in it.
    store->DeleteAll();
    Relaunch();
    appsFlyer->conversionDataOnStart = cases[0].data;
    StartController();
    // Trimming removed is_first_launch, and "own-id" was not replaced by the id that the SDK
    // object would return.
    EXPECT_EQ(Stored("gmConversionData"), R"({"af_status":"Organic","appsFlyerId":"own-id"})");
}

TEST_F(VorGMAppsFlyerControllerTest, LaterLaunchesKeepTheFirstRecordAndSendNothingOnceAccepted) {
    appsFlyer->conversionDataOnStart = kNonOrganic;
    Register();
    StartController();
    Frames(3);
    // Kept for comparison with the store after the second launch, whose data names another
    // campaign and would change the text if it were written.
    const std::string first = Stored("gmConversionData");
    ASSERT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);

    Relaunch();
    appsFlyer->conversionDataOnStart = R"({"af_status":"Non-organic","campaign":"autumn","is_first_launch":false})";
    Register();
    StartController();
    Frames(3);
    EXPECT_EQ(Stored("gmConversionData"), first);
    // Requests of both launches are counted together, so a size still at 1 means that the second
    // launch sent none.
    EXPECT_EQ(To("updatePlayerAppsFlyerAttributes").size(), 1u);
    EXPECT_TRUE(LogHas("Attribution is ALREADY updated!"));
}

// The controller is started before anything is raised, since it hears the authorization events
// only as a listener. The status is set to undecided first so that the later Denied is an answer.
TEST_F(VorGMAppsFlyerControllerTest, ForwardsFirstSessionLevelsAndAuthorizationEvents) {
    VorGmIDFAController::SetAuthorizationStatus(IDFAAuthorizationStatus::NotDetermined);
    auto* controller = StartController();
    Register();
    VorGmIDFAController::IDFANativeUiAuthorizationInitiated.Raise(true, false, 2);
    VorGmIDFAController::SetAuthorizationStatus(IDFAAuthorizationStatus::Denied);
    controller->SendLevelReachedEvent(5);

    std::vector<analytics_testing::SdkCall> events;
    // Picks out the forwarded events; the set-up calls of the SDK are in the same list and would
    // shift the indexes.
    for (const auto& call : recorder->Of("AppsFlyer"))
        if (call.call == "SendEvent") events.push_back(call);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].eventId, "FirstSession");
    EXPECT_EQ(events[0].parameters, (JsonDictionary{{"Source", "Organic"}}));
    // Raise(true, false, 2) becomes AtStart "True", IsInitial "False" and Count "2", all as text.
    // The Denied event repeats these three values although SetAuthorizationStatus was given only
    // the status, so they are remembered from the Initiated event.
    auto att = [](const char* result) {
        return JsonDictionary{{"AbTestId", "4"},   {"AbTestGroup", "2"},   {"Result", result},
                              {"AtStart", "True"}, {"IsInitial", "False"}, {"Count", "2"}};
    };
    EXPECT_EQ(events[1].eventId, "ATTNativeOverlay");
    EXPECT_EQ(events[1].parameters, att("Initiated"));
    EXPECT_EQ(events[2].eventId, "ATTNativeOverlay");
    EXPECT_EQ(events[2].parameters, att("Denied"));
    EXPECT_EQ(events[3].eventId, "level_reached_5");
    // A level event has an empty dictionary, which is not the same as having no parameters.
    EXPECT_EQ(events[3].parameters, JsonDictionary{});

    // The next launch is not the first session.
    Relaunch();
    StartController();
    Register();
    // The recorder still holds the first launch's call, so 1 means that the second launch added
    // none.
    EXPECT_EQ(EventsNamed("AppsFlyer", "FirstSession"), 1u);
}

}  // namespace
