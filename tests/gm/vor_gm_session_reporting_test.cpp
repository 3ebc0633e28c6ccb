/*
 * Drives session reporting from both ends: the tests advance a simulated clock, pause the game and
 * record ad watches, then read the posted form fields and the persistent store. Foreground seconds
 * and raw impressions wait in the store, become a keyed entry in an outbox, and leave it once
 * updateSessionData is acknowledged. The entry's key then waits in a second list until
 * updateSessionDataSuccess is answered. Tests replace entries in `rules` to make one endpoint fail
 * or stall, so each stage can be stopped on its own. Relaunch stands between two runs that share
 * the store, and the last test covers the legacy mode, which posts to updateSession instead.
 */
#include "gm/vor_gm_session_reporting.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/json.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm_idfa_controller.hpp"
#include "reporting_fixture.hpp"
#include "runtime/coroutine_controller.hpp"

namespace {

using gm_testing::Field;
using gm_testing::Fields;
using VantorGM::ImpressionData;
using VantorGM::VorGmSessionReporting;
using VantorUtilities::AdFormat;

class VorGmSessionReportingTest : public gm_testing::ReportingTest {
public:
    // The settings travel as a JSON text inside the JSON answer, so the inner quotes carry a
    // backslash; a plain nested object here would be a different format.
    static std::string Legacy() {
        return R"({"ServerReturnCode":0,"playerId":42,"gameSettings":"{\"legacyMarketingEnabled\":true}"})";
    }
    // Only the endpoint for entries fails; registration and confirmations still get their usual
    // answers, so a failure seen afterwards comes from this step alone.
    void Down() {
        rules["updateSessionData"] = [](const Fields&) { return Answer::Reply(500, "down"); };
    }
    // Erasing the rule returns the endpoint to the fixture's default answer, which the tests rely
    // on to acknowledge entries. It also undoes any other rule set for that endpoint.
    void Up() { rules.erase("updateSessionData"); }
};

// One call stands for one watch, hence the fixed 1 in c: two merged watches must then show 2,
// which the merge test checks.
ImpressionData Watch(std::string network, std::string format, double revenue) {
    ImpressionData d;
    d.g = "group";
    d.n = std::move(network);
    d.f = std::move(format);
    d.c = 1;
    d.r = revenue;
    return d;
}

TEST_F(VorGmSessionReportingTest, WatchesOfOneNetworkAndFormatMergeInTheStoredImpressions) {
    Register();
    Sessions().SaveAdWatched(Watch("max", "REWARDED", 0.01));
    Sessions().SaveAdWatched(Watch("max", "BANNER", 0.5));
    Sessions().SaveAdWatched(Watch("max", "REWARDED", 0.02));
    Sessions().SaveAdWatched(AdFormat::Interstitial);
    // Native is refused with a logged error and adds no record, so five calls leave three: the two
    // REWARDED watches merged, BANNER, and the interstitial.
    Sessions().SaveAdWatched(AdFormat::Native);
    EXPECT_TRUE(LogHas("Enter a valid AdFormat! Current AdFormat: Native"));

    auto stored = engine::ParseJson(Stored(VorGmSessionReporting::RawImpressionDataKey));
    ASSERT_TRUE(stored);
    const auto& list = (*stored)["impressionDataList"];
    ASSERT_EQ(list.size(), 3u) << stored->dump();
    EXPECT_EQ(list[0]["n"], "max");
    EXPECT_EQ(list[0]["f"], "REWARDED");
    EXPECT_EQ(list[0]["g"], "group");
    EXPECT_EQ(list[0]["c"], 2);
    // 0.01 + 0.02 is not exactly 0.03 in binary floating point, so an equality check could fail on
    // a correct sum.
    EXPECT_NEAR(list[0]["r"].get<double>(), 0.03, 1e-12);
    EXPECT_EQ(list[1]["f"], "BANNER");
    // A watch counted by kind alone goes under "NaN_" with no texts.
    EXPECT_EQ(list[2].dump(), R"({"g":"","n":"NaN","f":"","c":1,"r":0.0})");
}

TEST_F(VorGmSessionReportingTest, ImpressionsLeftByAnEarlierRunAreNotOverwrittenByTheNextWatch) {
    // The store must be filled before the client is constructed, as it would be at the start of a
    // second run.
    store->SetString(VorGmSessionReporting::RawImpressionDataKey,
                     R"({"impressionDataList":[{"g":"","n":"max","f":"BANNER","c":3,"r":0.3}]})");
    const VantorGM::VorGm client{VantorGM::VorGmGameSettings{}};
    (void)client;
    Sessions().SaveAdWatched(Watch("max", "BANNER", 0.1));
    auto stored = engine::ParseJson(Stored(VorGmSessionReporting::RawImpressionDataKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["impressionDataList"].size(), 1u);
    // 3 stored + 1 new = 4. A watch that started from an empty list would write 1 and lose the
    // earlier run's count.
    EXPECT_EQ((*stored)["impressionDataList"][0]["c"], 4);
}

TEST_F(VorGmSessionReportingTest, ForegroundSecondsAreRoundedAndKeptUntilRegistration) {
    // Not registered: the time waits in the store.
    const VantorGM::VorGm client{VantorGM::VorGmGameSettings{}};
    (void)client;
    // Raises the controllers' flag without any registration, so seconds are counted while there is
    // no player to report them for.
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    Seconds(12.4);
    Pause(true);
    // The default of -1 tells a missing key from a stored 0. The 12.4 seconds are rounded to 12.
    EXPECT_EQ(store->GetInt(VorGmSessionReporting::SessionDurationKey, -1), 12);
    EXPECT_TRUE(To("updateSessionData").empty());
    Pause(false);
    Seconds(3.6);
    VantorGM::VorGmControllerBase::FocusStateChanged.Raise(false);
    Pause(true);  // a pause right after a focus loss reports nothing more
    // 3.6 rounds to 4 and is added to the waiting 12, giving 16; cutting off each fraction would
    // give 15. The focus loss has already booked these seconds, so the pause must not add them a
    // second time.
    EXPECT_EQ(store->GetInt(VorGmSessionReporting::SessionDurationKey, -1), 16);

    // Registration turns it into one entry.
    config = std::make_shared<VantorGM::VorGmConfig>(7, gm_testing::kSecret);
    VantorGM::VorGm::Initialize(config);
    Frames(3);
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    const auto entries = Entries(To("updateSessionData")[0]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["d"], 16);
    EXPECT_EQ(entries[0]["i"], "{}");
    // The tracker's clock is 10 s behind the device's.
    EXPECT_EQ(entries[0]["k"], "123456789012_1699999990");
    EXPECT_EQ(Field(To("updateSessionData")[0], "playerId"), "123456789012");
    // The counter goes back to 0 once its seconds sit in an entry; left at 16, the next entry
    // would count them again.
    EXPECT_EQ(store->GetInt(VorGmSessionReporting::SessionDurationKey, -1), 0);
}

TEST_F(VorGmSessionReportingTest, LessThanASecondInTheForegroundSendsNothing) {
    Register();
    // 0.4 rounds to 0, which is under the minimum of 1, so no entry is made and no update is left
    // marked as in progress.
    Seconds(0.4);
    Pause(true);
    EXPECT_TRUE(LogHas("Duration can NOT be lower than 1!"));
    EXPECT_TRUE(To("updateSessionData").empty());
    EXPECT_FALSE(Sessions().IsSessionDataUpdateInProgress());
}

TEST_F(VorGmSessionReportingTest, EveryThirtySecondsAnEntryIsSentAcknowledgedAndConfirmed) {
    Register();
    Sessions().SaveAdWatched(Watch("max", "BANNER", 0.25));
    // 29.9 and then 0.2 seconds bracket the 30 s mark, so a timer that fires early fails the first
    // check and a late one the second.
    Seconds(29.9);
    EXPECT_TRUE(To("updateSessionData").empty());
    Seconds(0.2);
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    const auto entries = Entries(To("updateSessionData")[0]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["d"], 30);
    // The impressions are a JSON text held in the string i, so this comparison also fixes the
    // order of the fields and the number format.
    EXPECT_EQ(entries[0]["i"], R"({"impressionDataList":[{"g":"group","n":"max","f":"BANNER","c":1,"r":0.25}]})");
    Frames(3);
    ASSERT_EQ(To("updateSessionDataSuccess").size(), 1u);
    EXPECT_EQ(Field(To("updateSessionDataSuccess")[0], "keys"), entries[0]["k"].get<std::string>());
    // After the confirmation the outbox, the list of unconfirmed keys and the raw impressions must
    // all be empty; anything left in them would be sent or counted again.
    EXPECT_EQ(Stored(VorGmSessionReporting::SentImpressionDataKey), "{}");
    EXPECT_EQ(Stored(VorGmSessionReporting::UpdatedSessionDataKeysKey), "");
    EXPECT_EQ(Stored(VorGmSessionReporting::RawImpressionDataKey), "{}");
    Seconds(30);
    EXPECT_EQ(To("updateSessionData").size(), 2u);
}

TEST_F(VorGmSessionReportingTest, AServerThatIsDownTurnsTheCycleIntoTenSecondRetriesOfTheSameOutbox) {
    Register();
    Down();
    Seconds(30.1);
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    // The whole field is kept as text, because a retry must repeat the entry unchanged, key
    // included.
    const std::string outbox = Field(To("updateSessionData")[0], "sessionData");
    // With the first report at about 30 s, retries fall near 40, 50, 60 and 70 s: 1 + 4 = 5
    // requests by 75 s. A running cycle would have added an entry at 60 s.
    Seconds(45);
    // This is a reference, so `sent.back()` further down reads the newest request, not the last
    // one at this point.
    auto& sent = To("updateSessionData");
    ASSERT_EQ(sent.size(), 5u) << "one report and four retries, no 30 s entry while failing";
    for (const auto& fields : sent) EXPECT_EQ(Field(fields, "sessionData"), outbox);
    const auto& requests = transport->Requests();
    std::vector<double> at;
    // The slash and the match at the end of the address keep out updateSessionDataSuccess, whose
    // name begins the same way.
    for (const auto& r : requests)
        if (r.request.url.ends_with("/updateSessionData")) at.push_back(r.sentAt);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 10.0, 0.1) << i;
    EXPECT_TRUE(LogHas("ReportSessionForNewMarketing FAILED!\nresponseCode: 500"));
    EXPECT_TRUE(To("updateSessionDataSuccess").empty());

    // A trip to the background meanwhile adds a second entry to the same outbox.
    Pause(true);
    Pause(false);
    ASSERT_EQ(Entries(sent.back()).size(), 2u);

    Up();
    Seconds(10.1);
    // Five requests so far, one more sent at once by the pause, and the retry that now succeeds
    // make 7.
    ASSERT_EQ(To("updateSessionData").size(), 7u);
    EXPECT_EQ(Entries(sent.back()).size(), 2u);
    Frames(3);
    ASSERT_EQ(To("updateSessionDataSuccess").size(), 1u);
    const auto entries = Entries(sent.back());
    // One confirmation covers the whole outbox: its keys are joined by commas in the order of the
    // entries.
    EXPECT_EQ(Field(To("updateSessionDataSuccess")[0], "keys"),
              entries[0]["k"].get<std::string>() + "," + entries[1]["k"].get<std::string>());
    EXPECT_EQ(Stored(VorGmSessionReporting::SentImpressionDataKey), "{}");

    // The cycle is back 30 s after the success, and no foreground second was lost on the way.
    Seconds(30);
    ASSERT_EQ(To("updateSessionData").size(), 8u);
    const double foreground = engine::Time::RealtimeSinceStartup() - 0.04;  // timed from registration on
    Pause(true);
    Frames(3);
    int total = 0;
    // Seconds are summed per key, so an entry that was sent several times during the outage counts
    // once.
    for (const auto& [key, seconds] : sessionEntries) total += seconds;
    // Each entry holds whole seconds, so the sum may differ from the real time by rounding; one
    // second is allowed for that.
    EXPECT_NEAR(total, foreground, 1.0);
    // Comparing as text works here because both keys have the same player prefix and the same
    // number of digits after it.
    EXPECT_LT(entries[0]["k"].get<std::string>(), entries[1]["k"].get<std::string>());
}

TEST_F(VorGmSessionReportingTest, ConfirmationsThatFailAreRetriedAndKeysAddedMeanwhileAreKept) {
    Register();
    // Entries are still accepted while their confirmation fails, so the two steps are seen to
    // retry independently.
    rules["updateSessionDataSuccess"] = [](const Fields&) { return Answer::Reply(503, ""); };
    Seconds(30.1);
    Frames(3);
    ASSERT_EQ(To("updateSessionDataSuccess").size(), 1u);
    const std::string first = Field(To("updateSessionDataSuccess")[0], "keys");
    EXPECT_TRUE(LogHas("NotifyServer FAILED!\nresponseCode: 503"));
    Seconds(10);
    EXPECT_EQ(To("updateSessionDataSuccess").size(), 2u);
    // A failed confirmation must leave its key stored, otherwise the next retry would have nothing
    // to confirm.
    EXPECT_EQ(Stored(VorGmSessionReporting::UpdatedSessionDataKeysKey), first);

    // The next confirmation is held in flight while another entry is acknowledged.
    rules["updateSessionDataSuccess"] = [](const Fields&) { return Answer::Reply(200, "", 1.0); };
    Seconds(10.2);
    ASSERT_EQ(To("updateSessionDataSuccess").size(), 3u);
    // The pause makes a new entry, and only confirmations are slow, so it is acknowledged within
    // three frames while the earlier key is still in flight.
    Pause(true);
    Frames(3);
    const std::string stored = Stored(VorGmSessionReporting::UpdatedSessionDataKeysKey);
    ASSERT_NE(stored.find(','), std::string::npos) << stored;
    Seconds(1.1);
    const std::string second = stored.substr(stored.find(',') + 1);
    // When the delayed answer arrives, only the key that was in that request is removed. Clearing
    // the whole list would drop the second key before it was ever confirmed.
    EXPECT_EQ(Stored(VorGmSessionReporting::UpdatedSessionDataKeysKey), second);
}

TEST_F(VorGmSessionReportingTest, KeysStayStrictlyIncreasingWhenTheClockDoesNot) {
    Register();
    Seconds(1.2);
    Pause(true);
    Frames(3);
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    const std::string first = Entries(To("updateSessionData")[0])[0]["k"];
    // The next run starts with the clock set back by a minute.
    clock->Set(clock->Now() - std::chrono::minutes(1));
    Relaunch();
    // Five stored seconds give the new run something to report at registration, without letting
    // the clock catch up with the old key.
    store->SetInt(VorGmSessionReporting::SessionDurationKey, 5);
    Register();
    ASSERT_EQ(To("updateSessionData").size(), 2u);
    const std::string second = Entries(To("updateSessionData")[1])[0]["k"];
    const auto seconds = [](const std::string& k) { return std::stoll(k.substr(k.find('_') + 1)); };
    // The clock now reads about a minute less than the first key, so the new key is the last one
    // plus 1 instead of the current time. This requires the last key to outlive the restart.
    EXPECT_EQ(seconds(second), seconds(first) + 1);
    EXPECT_EQ(second.substr(0, second.find('_')), "123456789012");
}

TEST_F(VorGmSessionReportingTest, UnacknowledgedEntriesAreSentAgainAfterARestartWithTheirKeys) {
    Register();
    rules["updateSessionData"] = [](const Fields&) {
        Answer a;
        a.never = true;  // the answer never comes before the process ends
        return a;
    };
    Seconds(12);
    Pause(true);
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    const std::string key = Entries(To("updateSessionData")[0])[0]["k"];
    Relaunch();
    Up();
    Register();
    ASSERT_EQ(To("updateSessionData").size(), 2u);
    const auto entries = Entries(To("updateSessionData")[1]);
    ASSERT_EQ(entries.size(), 1u);
    // The entry is resent from the store with its old key and its 12 seconds; a fresh key would
    // make the same time look like a second session.
    EXPECT_EQ(entries[0]["k"], key);
    EXPECT_EQ(entries[0]["d"], 12);
    Frames(3);
    EXPECT_EQ(Field(To("updateSessionDataSuccess").at(0), "keys"), key);
    EXPECT_EQ(sessionEntries.size(), 1u);
    // The start-up resend brings the 30 s cycle back once it is taken.
    Seconds(30.1);
    EXPECT_EQ(To("updateSessionData").size(), 3u);
}

TEST_F(VorGmSessionReportingTest, AFailedStartUpResendKeepsTheCyclePausedUntilARetrySucceeds) {
    store->SetString(VorGmSessionReporting::SentImpressionDataKey,
                     R"({"impressionDataList":[{"k":"123456789012_1699999000","d":7,"i":"{}"}]})");
    // The server must be down before Register, because the stored entry is resent during start-up.
    Down();
    Register();
    ASSERT_EQ(To("updateSessionData").size(), 1u);
    // 35 seconds is longer than one 30 s interval, so a cycle that had not been paused would have
    // added a second entry by now.
    Seconds(35);
    // Only the 10 s retries of the one stored entry: no interval entry joined it.
    for (const auto& fields : To("updateSessionData")) EXPECT_EQ(Entries(fields).size(), 1u);
    Up();
    Seconds(10);
    const std::size_t afterSuccess = To("updateSessionData").size();
    Seconds(30.1);
    ASSERT_EQ(To("updateSessionData").size(), afterSuccess + 1);
    // Only a lower bound is checked, since seconds that passed while the cycle was paused may be
    // part of this entry too.
    EXPECT_GE(Entries(To("updateSessionData").back())[0]["d"].get<int>(), 30);
}

TEST_F(VorGmSessionReportingTest, ARetryThatFindsNothingLeftToSendKeepsTheCycleRunning) {
    Register();
    Down();
    Seconds(5);
    Pause(true);  // fails: a retry is due in 10 s
    Pause(false);
    Up();
    Seconds(2);
    Pause(true);  // takes both entries and starts the cycle
    Pause(false);
    Frames(2);
    // The first request failed with one entry; the second, two seconds later, carried both and
    // emptied the outbox before the retry was due.
    ASSERT_EQ(To("updateSessionData").size(), 2u);
    Seconds(10);  // the retry finds an empty outbox
    EXPECT_EQ(To("updateSessionData").size(), 2u);
    // About 41 seconds have passed since the success, enough for one interval but not two. If the
    // empty retry had stopped the cycle, the count would stay at 2.
    Seconds(31);
    EXPECT_EQ(To("updateSessionData").size(), 3u);
}

TEST_F(VorGmSessionReportingTest, IntervalsWhileInTheBackgroundCountNothing) {
    // A desktop game keeps running its frames without focus.
    Register();
    Seconds(10);
    Pause(true);
    // 65 seconds spans two full intervals, so the timer has the chance to book background time.
    // The total must still be 10 + 5 = 15.
    Seconds(65);
    Pause(false);
    Seconds(5);
    Pause(true);
    Frames(3);
    int total = 0;
    for (const auto& [key, seconds] : sessionEntries) total += seconds;
    EXPECT_EQ(total, 15);
}

TEST_F(VorGmSessionReportingTest, TheTrackingPromptAtStartIsNotCounted) {
    Register();
    Seconds(2);
    VantorGM::VorGmIDFAController::IDFANativeUiAuthorizationInitiated.Raise(true, true, 1);
    Seconds(20);
    VantorGM::VorGmIDFAController::SetAuthorizationStatus(VantorGM::IDFAAuthorizationStatus::Denied);
    Seconds(5);
    Pause(true);
    Frames(2);
    ASSERT_FALSE(To("updateSessionData").empty());
    // Of the 2 + 20 + 5 seconds, this entry holds only the 5 after the player's answer; timing
    // starts over there, so the 2 before the prompt are not in it either.
    EXPECT_EQ(Entries(To("updateSessionData").back())[0]["d"], 5);
}

TEST_F(VorGmSessionReportingTest, LegacyModeSendsOneReportWhenGoingToTheBackgroundAndNoCycle) {
    rules["initialize"] = [](const Fields&) { return Answer::Reply(200, Legacy()); };
    Register();
    Sessions().SaveAdWatched(AdFormat::Banner);
    Sessions().SaveAdWatched(AdFormat::Banner);
    Sessions().SaveAdWatched(AdFormat::RewardedVideo);
    Sessions().UpdateEstimatedAdRevenue(2.9, "banner");
    // This format counts towards two totals: 1.5 shows up as 1 under both interstitial and
    // rewarded revenue. Fractions are cut, not rounded, as the banner's 2.9 becoming 2 shows.
    Sessions().UpdateEstimatedAdRevenue(1.5, "rewarded_interstitial");
    // Longer than the 30 s interval, so silence here shows that the legacy mode has no cycle.
    Seconds(40);
    EXPECT_TRUE(To("updateSessionData").empty());
    Pause(true);
    ASSERT_EQ(To("updateSession").size(), 1u);
    const Fields expected = {{"clientApiVersion", "1.2"},
                             {"secretKey", gm_testing::kSecret},
                             {"gameId", "7"},
                             {"playerId", "42"},
                             {"duration", "40"},
                             {"rewardedWatched", "1"},
                             {"interstitialWatched", "0"},
                             {"bannerWatched", "2"},
                             {"estBannerRevenue", "2"},
                             {"estInterstitialRevenue", "1"},
                             {"estRewardedRevenue", "1"}};
    EXPECT_EQ(To("updateSession")[0], expected);
    Pause(false);
    Seconds(3);
    Pause(true);
    ASSERT_EQ(To("updateSession").size(), 2u);
    // A report starts the counters and the timer afresh: the second one has 0 banners and 3
    // seconds, not 2 and 43.
    EXPECT_EQ(Field(To("updateSession")[1], "bannerWatched"), "0");
    EXPECT_EQ(Field(To("updateSession")[1], "duration"), "3");
}

}  // namespace
