/*
 * Drives the client's registration frame by frame against a scripted transport and checks the
 * requests, the order of statuses, the stored results and the log. Starting the client launches a
 * routine whose next step sends the request, and the answer is handled a frame later. A good
 * answer fills in the player, settings and server clock, raises Initialized and then changes the
 * status. A bad answer or a timeout sets Failed, and the routine sends again after ten seconds.
 * The last tests call the answer parser and the timed wait directly, without a registration.
 */
#include "gm/vor_gm.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/device.hpp"
#include "engine/log.hpp"
#include "engine/time.hpp"
#include "gm/tracker_requests.hpp"
#include "gm_fixture.hpp"

namespace {

using engine::LogChannel;
using gm_testing::Fields;
using VantorGM::InitializationStatus;
using VantorGM::VorGm;
using S = VantorGM::InitializationStatus;

class VorGmTest : public gm_testing::GmTest {};

TEST_F(VorGmTest, InitializeBodyListsTheFieldsInOrderWithTheAdvertisingIdOnlyWhenKnown) {
    struct Case {
        const char* storedAdvertisingId;
        bool sent;
    };
    for (const Case c : {Case{"", false}, Case{"ad-1", true}}) {
        Restart();
        if (*c.storedAdvertisingId) app->Prefs().SetString("gmAdvertisingId", c.storedAdvertisingId);
        device->advertisingId = c.storedAdvertisingId;  // the device's answer is stored as it comes, empty too
        Reply(200, gm_testing::SuccessBody());
        auto config = StartClient();
        Frames(1);  // the routine's first step
        ASSERT_EQ(transport->Requests().size(), 1u);
        const auto& sent = transport->Requests()[0].request;
        EXPECT_EQ(sent.url, "https://tracker.test/tracker/initialize");
        EXPECT_DOUBLE_EQ(sent.timeoutSeconds, 5.0);
        // The fields are compared as an ordered list, so a field that moves fails the test just as
        // a missing one does. The advertising id, when there is one, comes last.
        Fields expected = {{"clientApiVersion", "1.2"},
                           {"secretKey", gm_testing::kSecret},
                           {"gameId", "7"},
                           {"platform", "0"},
                           {"environment", "3"},
                           {"deviceId", device->secureDeviceId},
                           {"userAge", "0"},
                           {"lang", "English"},
                           {"deviceModel", "Fake Device"},
                           {"deviceOs", "Fake OS 1.0"},
                           {"clientVersion", "1.4"}};
        if (c.sent) expected.emplace_back("advertiserId", c.storedAdvertisingId);
        EXPECT_EQ(FieldsOf(0), expected);
        Frames(1);
        EXPECT_TRUE(VorGm::IsInitialized());
        // The id counts as updated only after a registration that carried it has succeeded; a
        // registration without it leaves the flag false, so the id can still be reported later.
        EXPECT_EQ(config->IsAdvertisingIdUpdated(), c.sent);
    }
}

TEST_F(VorGmTest, OnAnIPhoneRegistrationWaitsForTheAdvertisingId) {
    device->platform = engine::PlatformKind::IPhone;
    device->advertisingId = "ad-9";
    Reply(200, gm_testing::SuccessBody());
    auto config = StartClient();  // the advertising id is asked for here and comes with the next frame
    // This frame only delivers the advertising id. The request goes out in the second frame and
    // its answer is handled in the third.
    Frames(1);
    EXPECT_TRUE(transport->Requests().empty());
    Frames(1);
    ASSERT_EQ(transport->Requests().size(), 1u);
    const Fields fields = FieldsOf(0);
    EXPECT_EQ(fields.at(3), (std::pair<std::string, std::string>{"platform", "1"}));
    EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"advertiserId", "ad-9"}));
    Frames(1);
    EXPECT_TRUE(config->IsAdvertisingIdUpdated());
}

TEST_F(VorGmTest, SuccessSetsPlayerAbTestSettingsAndServerClockBeforeTheStatusChanges) {
    Reply(200, gm_testing::SuccessBody());
    std::vector<std::string> order;
    // Listeners may read the player id and the game settings from inside this event, so both must
    // be stored before it is raised. The whole answer is passed along too, which lets a listener
    // pick up entries such as "settings".
    VorGm::Initialized.Subscribe([&](const VantorGM::Parameters& p, const VantorGM::VorGmGameSettings& s) {
        order.push_back("initialized");
        EXPECT_EQ(VorGm::PlayerId(), 123456789012);
        EXPECT_FLOAT_EQ(s.MinClientVersion(), 1.5f);
        EXPECT_NE(VantorUtilities::FindIn(p, "settings"), nullptr);
    });
    VorGm::StatusChanged.Subscribe([&](S s) {
        if (s == S::Initialized) order.push_back("status");
    });
    auto config = StartClient();
    Frames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"initialized", "status"}));
    EXPECT_EQ(config->AbTestId, 4);
    EXPECT_EQ(config->AbTestGroup, 2);
    EXPECT_EQ(VorGm::GameSettings().AppStoreId(), "id 1&x");
    EXPECT_TRUE(VorGm::GameSettings().TrackProgress());
    // The device clock is 10 s ahead of the server's.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(engine::Time::UtcNow() - VorGm::ServerTimeNow()).count(),
              10);
    EXPECT_TRUE(log->Contains(LogChannel::Warning,
                              "[DEBUG] [VorGm] : Initialization to GM server completed! PlayerId: 123456789012"));

    bool ran = false;
    VorGm::DoAfterInitialized([&] { ran = true; });
    EXPECT_TRUE(ran);  // at once, inside the call
    // A second call after success is refused with an error and must not send another request,
    // hence the count of one below.
    VorGm::Initialize(config);
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[VorGm] : Already initialized!"));
    EXPECT_EQ(transport->Requests().size(), 1u);
}

TEST_F(VorGmTest, SuccessWithoutAbTestIdKeepsTheAssignment) {
    Reply(200, gm_testing::SuccessBody(""));
    auto config = StartClient();
    // The values are set after the start but before the answer. The client works on this same
    // config object, so an answer that wrongly reset the assignment would show here.
    config->AbTestId = 9;
    config->AbTestGroup = 3;
    Frames(2);
    ASSERT_TRUE(VorGm::IsInitialized());
    EXPECT_EQ(config->AbTestId, 9);
    EXPECT_EQ(config->AbTestGroup, 3);
}

TEST_F(VorGmTest, AServerAnswering500IsRetriedEveryTenSecondsOfRealTimeForever) {
    Reply(500, "oops");
    // With game time frozen, a retry that waited in scaled time would never come. The sends below
    // therefore prove that the wait uses real time.
    engine::Time::SetTimeScale(0.0f);
    StartClient();
    // Sends fall near 0, 10, 20 and 30 s, so 35 s holds four of them.
    Seconds(35);
    const auto& sent = transport->Requests();
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The answer comes a frame after the send, then the retry waits 10 s of real time, then the routine steps.
        if (i > 0) {
            // The gap is the 10 s wait plus two frames of 0.02 s, one for the answer and one for
            // the routine's step.
            EXPECT_NEAR(sent[i].sentAt - sent[i - 1].sentAt, 10.04, 0.001) << i;
        }
        // The first attempt gives up after 5 s, while each retry allows the server 10 s.
        EXPECT_DOUBLE_EQ(sent[i].request.timeoutSeconds, i == 0 ? 5.0 : 10.0) << i;
    }
    // The first attempt leaves two statuses and each retry three, as a retry also reports that it
    // is trying to solve connection problems. Eight entries thus cover the first attempt and two
    // retries.
    const std::vector<S> cycle = {S::Initializing,
                                  S::Failed,
                                  S::Initializing,
                                  S::RetryingToSolveConnectionProblems,
                                  S::Failed,
                                  S::Initializing,
                                  S::RetryingToSolveConnectionProblems,
                                  S::Failed};
    EXPECT_EQ(std::vector<S>(statuses.begin(), statuses.begin() + 8), cycle);
    EXPECT_TRUE(
        log->Contains(LogChannel::Error, "[VorGm] : Initialization FAILED!\nresponseCode: 500\nerror: \ntext: oops"));
    EXPECT_FALSE(VorGm::IsInitialized());
}

TEST_F(VorGmTest, ABlackHoledServerTimesOutAfterFiveThenTenSeconds) {
    BlackHole();
    StartClient();
    // Just short of the first 5 s timeout, so the request is still open; the next 0.2 s takes it
    // past the limit.
    Seconds(4.9);
    EXPECT_TRUE(statuses.back() == S::Initializing);
    Seconds(0.2);
    EXPECT_EQ(statuses.back(), S::Failed);
    // Now at about 15.1 s: the ten-second wait is over and the second request has just gone out
    // with its 10 s timeout. It is still open at 24.9 s and has failed by 25.3 s, well before a
    // third request is due.
    Seconds(10);
    EXPECT_EQ(statuses.back(), S::RetryingToSolveConnectionProblems);
    Seconds(9.8);
    EXPECT_EQ(statuses.back(), S::RetryingToSolveConnectionProblems);
    Seconds(0.4);
    EXPECT_EQ(statuses.back(), S::Failed);
    EXPECT_EQ(transport->Requests().size(), 2u);
}

TEST_F(VorGmTest, AnswersThatAreNotARegistrationFailAndRetry) {
    // Each body breaks one rule: a return code other than zero, a player id that is text, a
    // fraction, zero or absent, or an answer that is no JSON object. All must end like a failed
    // connection, with a retry, and never with a half-filled registration.
    const char* bodies[] = {
        R"({"ServerReturnCode":1,"playerId":5,"gameSettings":"{}"})",
        R"({"ServerReturnCode":0,"playerId":"5","gameSettings":"{}"})",  // an id must be a JSON integer
        R"({"ServerReturnCode":0,"playerId":5.5,"gameSettings":"{}"})",
        R"({"ServerReturnCode":0,"playerId":0,"gameSettings":"{}"})",
        R"({"ServerReturnCode":0,"gameSettings":"{}"})",
        "<html>bad gateway</html>",
        "",
        "[0]",
    };
    for (const char* body : bodies) {
        Restart();
        Reply(200, body);
        StartClient();
        Frames(2);
        EXPECT_FALSE(VorGm::IsInitialized()) << body;
        EXPECT_EQ(VorGm::Status(), S::Failed) << body;
        // A little more than the ten-second wait, so exactly one retry has been sent.
        Seconds(10.1);
        EXPECT_EQ(transport->Requests().size(), 2u) << body;
    }
}

TEST_F(VorGmTest, HostileSettingsAndClockValuesAreIgnored) {
    // Registration itself must still succeed here: the return code may be the text "0", and a
    // negative player id is accepted, as only zero is refused. The unusable remainder falls back
    // to defaults, so the test group id stays 0 and the minimum version 0.
    Reply(200, R"({"ServerReturnCode":"0","playerId":-3,"gameSettings":"not json","serverTime":9223372036854775807,)"
               R"("abTestId":"x"})");
    auto config = StartClient();
    Frames(2);
    ASSERT_TRUE(VorGm::IsInitialized());
    EXPECT_EQ(VorGm::PlayerId(), -3);
    EXPECT_EQ(config->AbTestId, 0);
    EXPECT_FLOAT_EQ(VorGm::GameSettings().MinClientVersion(), 0.0f);
    // The largest 64-bit value cannot serve as a server time without overflowing the clock
    // arithmetic. It is dropped, and server time then equals device time.
    EXPECT_EQ(VorGm::ServerTimeNow(), engine::Time::UtcNow());
}

TEST_F(VorGmTest, GameIdZeroNeverStarts) {
    StartClient(0);
    Seconds(1);
    // The refusal comes before the routine starts, so the status never leaves NotStarted and
    // nothing is sent.
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[VorGm] : Please change default gameId to a valid value!"));
    EXPECT_TRUE(transport->Requests().empty());
    EXPECT_EQ(VorGm::Status(), S::NotStarted);
}

TEST_F(VorGmTest, OfflineStartWaitsForTheConnection) {
    Restart();
    device->reachability = engine::Reachability::NotReachable;
    VantorUtilities::InternetConnectionController::SetInternetReachability(engine::Reachability::NotReachable);
    Reply(200, gm_testing::SuccessBody());
    StartClient();
    // The waiting status is set within the initialize call itself, before any frame has run.
    EXPECT_EQ(VorGm::Status(), S::WaitingToConnectInternet);
    Seconds(3);
    EXPECT_TRUE(transport->Requests().empty());
    device->reachability = engine::Reachability::ViaLocalAreaNetwork;
    // The regained connection is noticed by a periodic check and not at once, so the test allows a
    // little over a second before it expects the request and its answer.
    Seconds(1.1);
    Frames(2);
    EXPECT_EQ(transport->Requests().size(), 1u);
    EXPECT_TRUE(VorGm::IsInitialized());
}

TEST_F(VorGmTest, ASecondInitializeWhileRegisteringIsRefused) {
    // The answer is held back for a second, which keeps the first registration running. The second
    // call then meets the routine's key already in use and is refused, so only one request is
    // sent.
    Reply(200, gm_testing::SuccessBody(), 1.0);
    auto config = StartClient();
    VorGm::Initialize(config);
    EXPECT_TRUE(LogHas("Coroutine ALREADY exists! Key: VantorGM::VorGm::InitializeRoutine"));
    Seconds(1.1);
    EXPECT_EQ(transport->Requests().size(), 1u);
    EXPECT_TRUE(VorGm::IsInitialized());
}

TEST_F(VorGmTest, StorePageCarriesTheStoreIdPercentEncoded) {
    Reply(200, gm_testing::SuccessBody());
    StartClient();
    Frames(2);
    VorGm::OpenStorePage();
    device->platform = engine::PlatformKind::Android;
    VorGm::OpenStorePage();
    // The store id is "id 1&x": the space becomes %20 and the ampersand %26, so neither can break
    // the address. The doubled "idid" is right, since the App Store form puts its own "id" before
    // the value.
    EXPECT_EQ(device->openedUrls, (std::vector<std::string>{"itms-apps://itunes.apple.com/app/idid%201%26x",
                                                            "market://details?id=id%201%26x"}));
}

TEST_F(VorGmTest, GetServerResultAcceptsOnlyCodeZero) {
    struct Case {
        const char* body;
        bool ok;
        bool map;
        const char* message;  // the error line, or empty
    };
    // The code must be the number 0 or the text "0". The text "x" is reported as 0 and still
    // refused, so the logged code alone does not tell success. A missing code is reported as -1.
    // The map is filled for any JSON object, even a refused one, but not for an array or broken
    // text. In the last case the line break is logged as an escape, so a body cannot forge a log
    // line of its own.
    const Case cases[] = {
        {R"({"ServerReturnCode":0})", true, true, ""},
        {R"({"ServerReturnCode":"0"})", true, true, ""},
        {R"({"ServerReturnCode":1})", false, true,
         R"([VorGmHelper] : Server Error! ServerReturnCode: 1 result["ServerReturnCode"] = 1)"},
        {R"({"ServerReturnCode":"x"})", false, true,
         R"([VorGmHelper] : Server Error! ServerReturnCode: 0 result["ServerReturnCode"] = x)"},
        {R"({"other":0})", false, true, "[VorGmHelper] : Server Error! ServerReturnCode: -1"},
        {"[1,2]", false, false, "[VorGmHelper] : Server Error! ServerReturnCode: -1"},
        {"{broken", false, false, "[VorGmHelper] : Response CAN NOT be parsed: {broken"},
        {"line\nforged", false, false, "[VorGmHelper] : Response CAN NOT be parsed: line\\nforged"},
    };
    for (const Case& c : cases) {
        log->Clear();
        std::optional<VantorGM::Parameters> result;
        EXPECT_EQ(VantorGM::VorGmHelper::GetServerResult(c.body, result), c.ok) << c.body;
        EXPECT_EQ(result.has_value(), c.map) << c.body;
        if (*c.message) {
            EXPECT_TRUE(log->Contains(LogChannel::Error, c.message)) << c.body;
        } else {
            // An accepted answer must leave the error channel empty, not merely lack one
            // particular message.
            EXPECT_EQ(log->CountOn(LogChannel::Error), 0u) << c.body;
        }
    }
    std::optional<VantorGM::Parameters> result;
    // A hundred thousand nested arrays must be refused with a plain false; a parser that recursed
    // without a limit would exhaust the stack.
    EXPECT_FALSE(VantorGM::VorGmHelper::GetServerResult(std::string(100000, '[') + std::string(100000, ']'), result));
}

TEST_F(VorGmTest, WaitUntilWithTimeoutEndsOnThePredicateOrTheScaledTimeout) {
    // Polled once a frame, as the routine runner does.
    bool flag = false;
    VantorGM::WaitUntilWithTimeout byPredicate(1.0f, [&] { return flag; });
    VantorGM::WaitUntilWithTimeout byTime(0.09f, [] { return false; });
    int polls = 0;
    // The bound of 100 polls keeps a wait that never ends from hanging the test.
    for (bool waiting = true; waiting && polls < 100; ++polls) {
        Frames(1);
        waiting = byTime.KeepWaiting();
    }
    // At 0.02 s a frame, four frames make 0.08 s, still below 0.09 s, and the fifth makes 0.10 s
    // and ends the wait.
    EXPECT_EQ(polls, 5);
    Frames(1);
    // Only about 0.12 s of this wait's full second has passed, so the end checked below can only
    // come from the flag.
    EXPECT_TRUE(byPredicate.KeepWaiting());
    flag = true;
    Frames(1);
    EXPECT_FALSE(byPredicate.KeepWaiting());
    // Once the time is up the predicate is not asked.
    bool asked = false;
    // The predicate records that it was called and returns true, which would end the wait as well.
    // KeepWaiting is false either way, so only the asked flag shows that the timeout is checked
    // first.
    VantorGM::WaitUntilWithTimeout expired(0.01f, [&] { return asked = true; });
    Frames(1);
    EXPECT_FALSE(expired.KeepWaiting());
    EXPECT_FALSE(asked);
}

}  // namespace
