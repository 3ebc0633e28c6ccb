/*
 * Posts form bodies to the tracker's request handler and checks the HTTP status, the
 * "ServerReturnCode" in the JSON body and what the dashboard reports afterwards. The tests built
 * on TrackerTest run once per entry of kStores, so they state behaviour that each store must
 * share. A test that needs special settings edits a TestConfig() and passes it to Make before it
 * posts anything; one that needs a known player registers a device first and puts the returned id
 * into its later bodies. ValidRequests is the common baseline: several tests take a body from it
 * and spoil one thing, so a refusal can be traced to that one change. The last test applies JSON
 * documents to a TrackerConfig directly, without a handler.
 */
#include "tracker/tracker.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tracker_fixture.hpp"

namespace {

using namespace tracker_testing;
using nlohmann::json;

// A well-formed body for every endpoint, for the player `id`.
std::map<std::string, Fields> ValidRequests(const std::string& id) {
    // A session key is the player id, an underscore and a Unix time in seconds: id 7 gives
    // "7_1798000000", a moment on 2026-12-23. The same key goes into "updateSessionData" and
    // "updateSessionDataSuccess". The map is walked in name order, so a loop over it sends the
    // entry before its confirmation.
    const std::string key = id + "_1798000000";
    return {
        {"initialize", Initialize("device-valid", "ad-1")},
        {"payment", With(Common(), {{"playerId", id},
                                    {"isSubscription", "0"},
                                    {"receipt", "receipt-text"},
                                    {"price", "4.99"},
                                    {"currency", "EUR"},
                                    {"userInitiated", "1"}})},
        {"updatePlayerAppsFlyerAttributes",
         With(Common(), {{"playerId", id}, {"conversionData", R"({"af_status":"Organic"})"}})},
        {"updatePlayerPushAttributes", With(Common(), {{"playerId", id}, {"pushToken", "token-1"}})},
        {"updatePlayerAbTestAttributes", With(Common(), {{"playerId", id}, {"abTestId", "5"}, {"abTestGroup", "1"}})},
        {"updatePlayerAdvertiserId", With(Common(), {{"playerId", id}, {"advertiserId", "ad-2"}})},
        {"updateSession", With(Common(), {{"playerId", id},
                                          {"duration", "30"},
                                          {"rewardedWatched", "1"},
                                          {"interstitialWatched", "0"},
                                          {"bannerWatched", "2"},
                                          {"estBannerRevenue", "0"},
                                          {"estInterstitialRevenue", "0"},
                                          {"estRewardedRevenue", "1"}})},
        {"updateSessionData",
         With(Common(), {{"playerId", id},
                         {"sessionData", R"({"impressionDataList":[{"k":")" + key + R"(","d":30,"i":"{}"}]})"}})},
        {"updateSessionDataSuccess", With(Common(), {{"keys", key}})},
        {"updatePlayerProgress",
         With(Common(),
              {{"playerId", id}, {"progress", R"([{"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}])"}})},
        {"performance", With(Common(), {{"deviceModel", "Desktop PC"},
                                        {"deviceOs", "Linux"},
                                        {"qualitySetting", "7"},
                                        {"initialFps", "-1"},
                                        {"finalFps", "58"}})},
    };
}

// Fields that may be left out: "advertiserId", "price" and "currency" go only when known.
const std::set<std::string> kOptional{"advertiserId", "price", "currency"};

// Each valid body is posted once whole and then once per required field with that field left out.
// A field newly added to ValidRequests is therefore treated as required unless it is also listed
// in kOptional.
TEST_P(TrackerTest, EveryEndpointTakesItsFieldsAndRefusesABodyMissingAnyRequiredOne) {
    const std::string id = Register("device-1");
    for (const auto& [endpoint, fields] : ValidRequests(id)) {
        auto ok = Post(endpoint, fields);
        EXPECT_EQ(ok.status, 200) << endpoint << ": " << ok.body;
        // The fallback is the failing value in both checks, -99 here and 0 in the one below, so an
        // answer without "ServerReturnCode" cannot pass either of them.
        EXPECT_EQ(Json(ok.body).value("ServerReturnCode", -99), 0) << endpoint;
        for (std::size_t drop = 0; drop < fields.size(); ++drop) {
            if (kOptional.count(fields[drop].first) != 0) continue;
            Fields missing = fields;
            // Iterator arithmetic takes a signed offset, hence the cast. The erase works on a
            // copy, so the next round starts from the full body again.
            missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(drop));
            auto answer = Post(endpoint, missing);
            EXPECT_NE(answer.status, 200) << endpoint << " without " << fields[drop].first;
            EXPECT_NE(Json(answer.body).value("ServerReturnCode", 0), 0)
                << endpoint << " without " << fields[drop].first;
        }
    }
}

TEST_P(TrackerTest, EveryListedEndpointReadsItsOwnFieldsNeverThoseOfAPerformanceReport) {
    const std::string id = Register("device-1");
    const auto valid = ValidRequests(id);
    std::set<std::string> withRequests;
    for (const auto& [endpoint, fields] : valid) withRequests.insert(endpoint);
    // Comparing whole sets catches a difference in both directions: an endpoint added to the
    // tracker without a valid body above, and a body for a name the tracker does not list. The two
    // iterators come from separate calls, so Endpoints() has to return the same container each
    // time.
    EXPECT_EQ(std::set<std::string>(tracker::Endpoints().begin(), tracker::Endpoints().end()), withRequests);
    for (const auto& endpoint : tracker::Endpoints()) {
        if (endpoint == "performance") continue;
        // The performance body carries the common fields, so the credentials pass and the 400
        // comes from the fields the endpoint itself needs. A credential failure would show as 403.
        auto answer = Post(endpoint, valid.at("performance"));
        EXPECT_EQ(answer.status, 400) << endpoint << ": " << answer.body;
    }
    // "performance" was skipped in the loop, so a count above 0 would mean that another endpoint
    // had filed the body as a performance report.
    EXPECT_EQ(handler->Dashboard()["totals"]["performanceReports"], 0);
}

TEST_P(TrackerTest, NamesThatAreNotEndpointsAreRefusedBeforeFaultsAndStoreNothing) {
    struct Case {
        std::string name;
        const char* bodyOf;  // a valid body of this endpoint
    };
    // The names are near misses of real ones: another case, a trailing space or slash, another
    // spelling, a bare prefix and two names joined by a comma. Each is paired with a body that is
    // valid for the endpoint it resembles, so only the name can cause the refusal.
    const Case cases[] = {
        {"", "performance"},
        {"unknown", "performance"},
        {"Performance", "performance"},
        {"performance ", "performance"},
        {"performance/", "performance"},
        {"initialise", "initialize"},
        {"updatePlayer", "updatePlayerPushAttributes"},
        {"updateSessionDataSuccess,updateSessionData", "updateSessionDataSuccess"},
    };
    auto config = TestConfig();
    config.faults.status["*"] = 200;  // would acknowledge any endpoint without reading it
    // The first round runs without the "*" fault and the second with it. If faults were looked up
    // before the name, the second round would answer 200 instead of 404.
    for (const auto& faults : {TestConfig(), config}) {
        Make(faults);
        const auto valid = ValidRequests("1");
        for (const auto& c : cases) {
            auto answer = Post(c.name, valid.at(c.bodyOf));
            EXPECT_EQ(answer.status, 404) << c.name;
            auto body = Json(answer.body);
            // A player who does not belong to the game is also answered with 404, but with code 3.
            // Code 5 shows that the name was refused, not the player id "1" in the body.
            EXPECT_EQ(body["ServerReturnCode"], 5) << c.name;
            // The name comes back exactly as it was sent, including the trailing space of
            // "performance ".
            EXPECT_EQ(body["error"], "unknown endpoint \"" + c.name + "\"") << c.name;
        }
    }
    auto dashboard = handler->Dashboard();
    for (const auto& [what, count] : dashboard["totals"].items()) EXPECT_EQ(count, 0) << what;
    // A refused request still appears in the dashboard's request list with its status, although it
    // adds nothing to the totals.
    EXPECT_EQ(dashboard["requests"][0]["status"], 404);
}

// A single part such as "1" registers too. FieldValuesOfTheWrongFormAreRefused holds the other
// side, with empty parts, letters and five parts.
TEST_P(TrackerTest, VersionsOfTwoOrThreePartsRegister) {
    for (const char* version : {"1", "1.3", "0.1.0", "10.20.30"}) {
        Fields f = Initialize("device-A");
        // The value is replaced in place, so the order and number of fields stay as Initialize
        // built them. A second "clientVersion" would make the form parser refuse the whole body.
        for (auto& [name, value] : f)
            if (name == "clientVersion") value = version;
        EXPECT_EQ(Post("initialize", f).status, 200) << version;
    }
}

TEST_P(TrackerTest, SameDeviceIsTheSamePlayerWithAnIdBeyondDoublePrecision) {
    auto first = Json(Post("initialize", Initialize("device-A")).body);
    auto again = Json(Post("initialize", Initialize("device-A")).body);
    auto other = Json(Post("initialize", Initialize("device-B")).body);
    // Reading the id as std::int64_t would also convert a floating-point number without complaint,
    // so the JSON type is checked first.
    ASSERT_TRUE(first["playerId"].is_number_integer());
    const auto id = first["playerId"].get<std::int64_t>();
    // Above 2^53 = 9007199254740992 a double can no longer hold every integer: 9007199254740993
    // becomes 9007199254740992. An id in this range exposes any step that passes it through a
    // double.
    EXPECT_GT(id, std::int64_t{1} << 53);
    EXPECT_EQ(again["playerId"].get<std::int64_t>(), id);
    EXPECT_NE(other["playerId"].get<std::int64_t>(), id);
    // The id survives the text round trip the client does.
    EXPECT_NE(first.dump().find(std::to_string(id)), std::string::npos);
}

TEST_P(TrackerTest, RegistrationAnswersWithSettingsTextsAndTheOffsetServerTime) {
    auto config = TestConfig();
    config.settings = {{"dailyBonus", "25"}};
    // Only this key is set; "liveTuneEnabled" and the others checked below have to survive next to
    // it.
    config.gameSettings["minClientVersion"] = 1.5;
    config.serverTimeOffsetMs = -60'000;
    config.qualitySetting = 6;
    Make(config);
    auto answer = Json(Post("initialize", Initialize("device-A")).body);
    EXPECT_EQ(answer["ServerReturnCode"], 0);
    // "gameSettings" and "settings" travel as JSON text inside a JSON string, not as nested
    // objects, so each needs a second parse before its keys can be read.
    ASSERT_TRUE(answer["gameSettings"].is_string());
    auto settings = json::parse(answer["gameSettings"].get<std::string>());
    EXPECT_EQ(settings["minClientVersion"], 1.5);
    EXPECT_EQ(settings["trackProgress"], true);
    EXPECT_EQ(settings["liveTuneEnabled"], true);
    EXPECT_EQ(settings["legacyMarketingEnabled"], false);
    ASSERT_TRUE(answer["settings"].is_string());
    EXPECT_EQ(json::parse(answer["settings"].get<std::string>())["dailyBonus"], "25");
    // The offset is added to the clock, so -60'000 ms puts the reported time one minute behind
    // nowMs.
    EXPECT_EQ(answer["serverTime"].get<std::int64_t>(), nowMs - 60'000);
    EXPECT_EQ(answer["qualitySetting"], 6);
    // No A/B test is set up here, and the answer then leaves the key out instead of sending an id
    // of 0.
    EXPECT_FALSE(answer.contains("abTestId"));
}

TEST_P(TrackerTest, AbTestGroupsAreStablePerDeviceAndFollowReassignment) {
    auto config = TestConfig();
    // Weights are relative, so {1, 1} gives each group 1 / (1 + 1), or half of the devices, just
    // as {50, 50} would.
    config.abTest = {3, {1, 1}};
    Make(config);
    std::set<int> groups;
    for (int n = 0; n < 20; ++n) {
        auto a = Json(Post("initialize", Initialize("device-" + std::to_string(n))).body);
        ASSERT_EQ(a["abTestId"], 3);
        groups.insert(a["abTestGroup"].get<int>());
    }
    // The group comes from a hash of the device id and not from a random draw, so these twenty
    // names give the same split on every run. Renaming the devices or changing the hash could
    // leave one group empty and fail this check.
    EXPECT_EQ(groups, (std::set<int>{0, 1}));

    // "device-0" already registered in the loop, so this returns the existing player's id. Test 9
    // and group 4 both lie outside the configured rule, so the later answer can only carry them if
    // the stored assignment wins over a fresh calculation.
    const std::string id = Register("device-0");
    ASSERT_EQ(Post("updatePlayerAbTestAttributes",
                   With(Common(), {{"playerId", id}, {"abTestId", "9"}, {"abTestGroup", "4"}}))
                  .status,
              200);
    auto after = Json(Post("initialize", Initialize("device-0")).body);
    EXPECT_EQ(after["abTestId"], 9);
    EXPECT_EQ(after["abTestGroup"], 4);
}

TEST_P(TrackerTest, CredentialsAndCommonFieldsAreChecked) {
    struct Case {
        const char* what;
        Fields common;
        int status;
        int code;
    };
    // Credentials that are missing or do not match answer 403 with code 1, while a field that
    // cannot be read answers 400 with code 2. Game id "0" is a readable number that does not match
    // and gets 403; "forty-two" is not a number and gets 400.
    const Case cases[] = {
        {"wrong secret", {{"clientApiVersion", "1.2"}, {"secretKey", "guess"}, {"gameId", kGameId}}, 403, 1},
        {"secret of another length",
         {{"clientApiVersion", "1.2"}, {"secretKey", "test-secret-"}, {"gameId", kGameId}},
         403,
         1},
        {"no secret", {{"clientApiVersion", "1.2"}, {"gameId", kGameId}}, 403, 1},
        {"empty secret", {{"clientApiVersion", "1.2"}, {"secretKey", ""}, {"gameId", kGameId}}, 403, 1},
        {"other game", {{"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", "43"}}, 403, 1},
        {"game id 0", {{"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", "0"}}, 403, 1},
        {"game id text", {{"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", "forty-two"}}, 400, 2},
        {"no api version", {{"secretKey", kSecret}, {"gameId", kGameId}}, 400, 2},
        {"api version text", {{"clientApiVersion", "one"}, {"secretKey", kSecret}, {"gameId", kGameId}}, 400, 2},
    };
    for (const auto& c : cases) {
        Fields f = c.common;
        Fields rest = Initialize("device-A");
        // The first three fields of Initialize are the common ones, and the case's own set takes
        // their place. If more fields became common, this offset would have to grow with them, or
        // some would be sent twice.
        f.insert(f.end(), rest.begin() + 3, rest.end());
        auto answer = Post("initialize", f);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(Json(answer.body).value("ServerReturnCode", 0), c.code) << c.what;
    }
    EXPECT_EQ(Json(handler->Dashboard().dump())["totals"]["players"], 0);
}

TEST_P(TrackerTest, FieldValuesOfTheWrongFormAreRefused) {
    const std::string id = Register("device-1");
    struct Case {
        const char* endpoint;
        const char* field;
        // A std::string and not a plain pointer, because some values are put together from the
        // registered id at run time.
        std::string value;
        int status;
    };
    // Both parts of this key are well formed, so in the row that adds "," the empty key after the
    // comma is the only thing wrong.
    const std::string other = "123_1798000000";
    // A well-formed id that nobody holds ("12345") answers 404, while one past the largest 64-bit
    // value (twenty nines) is malformed and answers 400. Among the session entries, the first has
    // a key without "_" and a time; the next two use a valid key, so that only the text duration
    // or the unreadable "i" can be at fault.
    const Case cases[] = {
        {"initialize", "userAge", "-1", 400},
        {"initialize", "userAge", "1.5", 400},
        {"initialize", "clientVersion", "1,3", 400},
        {"initialize", "clientVersion", "v1.3", 400},
        {"initialize", "clientVersion", "1..3", 400},
        {"initialize", "clientVersion", "1.3.", 400},
        {"initialize", "clientVersion", "1.2.3.4.5", 400},
        {"initialize", "deviceId", "", 400},
        {"initialize", "platform", "99999999999", 400},
        {"payment", "playerId", "12345", 404},
        {"payment", "playerId", "0x10", 400},
        {"payment", "playerId", "99999999999999999999", 400},
        {"payment", "isSubscription", "true", 400},
        {"payment", "price", "4,99", 400},
        {"payment", "price", "1e3", 400},
        {"updatePlayerAppsFlyerAttributes", "conversionData", "[1,2]", 400},
        {"updatePlayerAppsFlyerAttributes", "conversionData", "{\"a\":", 400},
        {"updateSession", "duration", "-5", 400},
        {"updateSession", "estBannerRevenue", "0.5", 400},
        {"updateSessionData", "sessionData", "{}", 400},
        {"updateSessionData", "sessionData", R"({"impressionDataList":[{"k":")" + id + R"(","d":1,"i":"{}"}]})", 400},
        {"updateSessionData", "sessionData", R"({"impressionDataList":[{"k":")" + id + R"(_1","d":"1","i":"{}"}]})",
         400},
        {"updateSessionData", "sessionData", R"({"impressionDataList":[{"k":")" + id + R"(_1","d":1,"i":"nope"}]})",
         400},
        {"updateSessionDataSuccess", "keys", "a,b", 400},
        {"updateSessionDataSuccess", "keys", other + ",", 400},
        {"updatePlayerProgress", "progress", R"({"stepName":"L001"})", 400},
        {"updatePlayerProgress", "progress", R"([{"stepName":"L001","stepCount":1,"stepDuration":4,"status":2}])", 400},
        {"updatePlayerProgress", "progress", R"([{"stepName":"","stepCount":1,"stepDuration":4,"status":1}])", 400},
        {"performance", "initialFps", "fast", 400},
    };
    auto valid = ValidRequests(id);
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one bad value from leaking into the next.
        Fields f = valid.at(c.endpoint);
        for (auto& [name, value] : f)
            if (name == c.field) value = c.value;
        auto answer = Post(c.endpoint, f);
        EXPECT_EQ(answer.status, c.status) << c.endpoint << " " << c.field << "=" << c.value << ": " << answer.body;
        EXPECT_NE(Json(answer.body).value("ServerReturnCode", 0), 0) << c.endpoint << " " << c.field;
    }
}

TEST_P(TrackerTest, SessionEntriesAreKeptOncePerKeyAndKeysConfirmed) {
    const std::string id = Register("device-1");
    // Builds a body with one entry per (time, seconds) pair, each keyed by the registered player.
    // The "i" value is itself JSON kept as text, so it is escaped once in the container and the
    // container once more as a form field.
    auto entries = [&](std::initializer_list<std::pair<const char*, int>> list) {
        json container{{"impressionDataList", json::array()}};
        for (auto [time, seconds] : list)
            container["impressionDataList"].push_back(
                {{"k", id + "_" + time},
                 {"d", seconds},
                 {"i", R"({"impressionDataList":[{"g":"","n":"NaN","f":"","c":1,"r":0.0}]})"}});
        return With(Common(), {{"playerId", id}, {"sessionData", container.dump()}});
    };
    auto first = Json(Post("updateSessionData", entries({{"1798000000", 30}, {"1798000030", 30}})).body);
    EXPECT_EQ(first["new"], 2);
    // The client resends its whole outbox after a lost answer: only the new entry counts.
    auto resent =
        Json(Post("updateSessionData", entries({{"1798000000", 30}, {"1798000030", 30}, {"1798000060", 12}})).body);
    EXPECT_EQ(resent["received"], 3);
    EXPECT_EQ(resent["new"], 1);
    // An entry made under an id the tracker has forgotten is still taken, for the player who sent it.
    auto old =
        Json(Post("updateSessionData",
                  With(Common(), {{"playerId", id},
                                  {"sessionData", R"({"impressionDataList":[{"k":"77_1798000000","d":5,"i":"{}"}]})"}}))
                 .body);
    EXPECT_EQ(old["new"], 1);

    auto confirmed = Json(
        Post("updateSessionDataSuccess", With(Common(), {{"keys", id + "_1798000000," + id + "_1798000030"}})).body);
    EXPECT_EQ(confirmed["new"], 2);
    auto twice = Json(Post("updateSessionDataSuccess", With(Common(), {{"keys", id + "_1798000000"}})).body);
    // Confirming a key again is accepted but counts nothing, so a client that missed the first
    // answer can repeat the request.
    EXPECT_EQ(twice["new"], 0);

    auto dashboard = handler->Dashboard();
    // Two entries from the first post, one from the resend and one under the foreign id 77.
    EXPECT_EQ(dashboard["totals"]["sessionEntries"], 4);
    EXPECT_EQ(dashboard["totals"]["confirmedKeys"], 2);
    ASSERT_EQ(dashboard["days"].size(), 1u);
    // 30 + 30 + 12 + 5 = 77. Counting the resent entries again would give 137.
    EXPECT_EQ(dashboard["days"][0]["foregroundSeconds"], 77);
    EXPECT_EQ(dashboard["days"][0]["day"], "2026-12-23");
}

TEST_P(TrackerTest, FunnelListsGameStartFirstThenLevelsInNumberOrder) {
    const std::string a = Register("device-1");
    const std::string b = Register("device-2");
    // ASSERT_EQ needs a function returning void and leaves only this lambda when it fails, so the
    // test body goes on to the checks below.
    auto send = [&](const std::string& id, const std::string& records) {
        ASSERT_EQ(Post("updatePlayerProgress", With(Common(), {{"playerId", id}, {"progress", records}})).status, 200);
    };
    send(a, R"([{"stepName":"L012","stepCount":1,"stepDuration":5,"status":1},
                {"stepName":"GameStart","stepCount":1,"stepDuration":2,"status":1},
                {"stepName":"L1234","stepCount":1,"stepDuration":9,"status":0}])");
    send(b, R"([{"stepName":"L012","stepCount":2,"stepDuration":8,"status":0},
                {"stepName":"L002","stepCount":1,"stepDuration":3,"status":1}])");
    auto funnel = handler->Dashboard()["funnel"];
    std::vector<std::string> order;
    for (const auto& step : funnel) order.push_back(step["stepName"]);
    EXPECT_EQ(order, (std::vector<std::string>{"GameStart", "L002", "L012", "L1234"}));
    // Index 2 is "L012". Player a reports it won with a "stepCount" of 1 and player b lost with a
    // "stepCount" of 2, so the failures come to 2 from a single record: counts are added up, not
    // records.
    EXPECT_EQ(funnel[2]["players"], 2);
    EXPECT_EQ(funnel[2]["successes"], 1);
    EXPECT_EQ(funnel[2]["failures"], 2);
}

TEST_P(TrackerTest, DashboardShowsWherePlayersStopRetentionByFirstDayAndAbGroupsSideBySide) {
    auto config = TestConfig();
    config.abTest = {3, {50, 50}};
    Make(config);
    const std::string a = Register("device-1");
    const std::string b = Register("device-2");
    // Each day number moves the key's time by 86400 seconds, so day 1 gives 1798086400. The time
    // of day stays the same, and each entry falls a whole number of calendar days after the first.
    auto sessions = [&](const std::string& id, std::initializer_list<std::int64_t> days, int seconds) {
        json container{{"impressionDataList", json::array()}};
        for (std::int64_t day : days)
            container["impressionDataList"].push_back(
                {{"k", id + "_" + std::to_string(1798000000 + day * 86400)}, {"d", seconds}, {"i", "{}"}});
        ASSERT_EQ(
            Post("updateSessionData", With(Common(), {{"playerId", id}, {"sessionData", container.dump()}})).status,
            200);
    };
    // Both start on one day; a comes back 1 and 3 days later, b only 7 days later.
    sessions(a, {0, 1, 3}, 100);
    sessions(b, {0, 7}, 40);
    auto progress = [&](const std::string& id, const std::string& records) {
        ASSERT_EQ(Post("updatePlayerProgress", With(Common(), {{"playerId", id}, {"progress", records}})).status, 200);
    };
    progress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":5,"status":1},
                    {"stepName":"L002","stepCount":1,"stepDuration":5,"status":0}])");
    progress(b, R"([{"stepName":"L001","stepCount":1,"stepDuration":5,"status":0}])");

    auto dashboard = handler->Dashboard();
    ASSERT_EQ(dashboard["cohorts"].size(), 1u);
    const auto& cohort = dashboard["cohorts"][0];
    EXPECT_EQ(cohort["day"], "2026-12-23");
    EXPECT_EQ(cohort["players"], 2);
    // Each figure counts players with a session exactly that many days after their first day: a
    // for days 1 and 3, b for day 7. Player b does not count for day 1 or 3 by returning later.
    EXPECT_EQ(cohort["day1"], 1);
    EXPECT_EQ(cohort["day3"], 1);
    EXPECT_EQ(cohort["day7"], 1);
    std::map<std::string, std::int64_t> stopped;
    // A player is counted as stopped at the last step reached, won or lost: b never gets past
    // "L001", and a ends on "L002", which was lost.
    for (const auto& step : dashboard["funnel"]) stopped[step["stepName"]] = step["stopped"];
    EXPECT_EQ(stopped, (std::map<std::string, std::int64_t>{{"L001", 1}, {"L002", 1}}));
    std::int64_t players = 0, won = 0, played = 0, sessionCount = 0, seconds = 0;
    // The hash decides which group each device joins, and both may share one, so the test adds up
    // all groups instead of expecting figures for each.
    for (const auto& group : dashboard["groups"]) {
        EXPECT_EQ(group["abTestId"], 3);
        players += group["players"].get<std::int64_t>();
        won += group["levelsWon"].get<std::int64_t>();
        played += group["levelsPlayed"].get<std::int64_t>();
        sessionCount += group["sessions"].get<std::int64_t>();
        seconds += group["sessionSeconds"].get<std::int64_t>();
    }
    // Two players; one level won out of 2 + 1 played; 3 + 2 sessions; 3 * 100 + 2 * 40 = 380
    // seconds.
    EXPECT_EQ(std::vector<std::int64_t>({players, won, played, sessionCount, seconds}),
              std::vector<std::int64_t>({2, 1, 3, 5, 380}));
}

TEST_P(TrackerTest, AttributionAnswerNamesTheSourceCampaignAdGroupAndCreative) {
    const std::string id = Register("device-1");
    struct Case {
        const char* conversion;
        json expected;
    };
    // Without a media source the status "Organic" serves as the source. Values that are not
    // strings, such as null or 7, are left out of the answer without causing an error. Whole
    // bodies are compared, so an extra key fails as well.
    const Case cases[] = {
        {R"({"af_status":"Non-organic","media_source":"ads_net","campaign":"winter","adgroup":"g1","af_ad":"c7"})",
         {{"ServerReturnCode", 0},
          {"refSource", "ads_net"},
          {"refCampaign", "winter"},
          {"refAdGroup", "g1"},
          {"refCreative", "c7"}}},
        {R"({"af_status":"Organic"})", {{"ServerReturnCode", 0}, {"refSource", "Organic"}}},
        {R"({"media_source":null,"campaign":7})", {{"ServerReturnCode", 0}}},
    };
    for (const auto& c : cases) {
        auto answer = Post("updatePlayerAppsFlyerAttributes",
                           With(Common(), {{"playerId", id}, {"conversionData", c.conversion}}));
        EXPECT_EQ(Json(answer.body), c.expected) << c.conversion;
    }
}

TEST_P(TrackerTest, ConfiguredFaultsTakeOverTheAnswer) {
    struct Case {
        const char* what;
        // Takes the form of the "faults" section of a configuration file and goes through Apply,
        // so the parsing of each fault is tested along with its effect.
        json faults;
        const char* endpoint;
        int status;
        bool blackHole;
        bool isJson;
    };
    const Case cases[] = {
        {"fixed status", {{"status", {{"initialize", 503}}}}, "initialize", 503, false, true},
        {"fixed status elsewhere", {{"status", {{"payment", 503}}}}, "initialize", 200, false, true},
        {"fixed status for all", {{"status", {{"*", 502}}}}, "performance", 502, false, true},
        {"certain failure", {{"failureRate", 1.0}}, "initialize", 500, false, true},
        {"black hole", {{"blackHole", {"initialize"}}}, "initialize", 503, true, true},
        {"malformed", {{"malformed", {"*"}}}, "initialize", 200, false, false},
    };
    for (const auto& c : cases) {
        auto config = TestConfig();
        ASSERT_TRUE(config.Apply({{"faults", c.faults}}, nullptr)) << c.what;
        Make(config);
        // Wrapping the literal in std::string compares the text; two const char pointers would
        // compare addresses.
        auto answer = Post(c.endpoint, c.endpoint == std::string("initialize") ? Initialize("device-1")
                                                                               : ValidRequests("1").at(c.endpoint));
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.blackHole, c.blackHole) << c.what;
        // The fixture's Json gives a discarded value for text that does not parse, which is how
        // the malformed answer is told apart despite its status 200.
        EXPECT_EQ(!Json(answer.body).is_discarded(), c.isJson) << c.what << ": " << answer.body;
    }

    auto config = TestConfig();
    config.faults.delayMs = 250;
    Make(config);
    // Checks the delay that the answer carries for its sender, not the time that passes.
    EXPECT_EQ(Post("initialize", Initialize("device-1")).delayMs, 250);
}

TEST_P(TrackerTest, RejectedProgressAnswersMinusOneAndKeepsNothing) {
    auto config = TestConfig();
    config.faults.rejectProgress = true;
    Make(config);
    // Registration still works under this fault, which concerns "updatePlayerProgress" alone.
    const std::string id = Register("device-1");
    auto answer = Post("updatePlayerProgress", ValidRequests(id).at("updatePlayerProgress"));
    // The rejection shows only in the body; a client that looks at the HTTP status alone would
    // take the records as stored.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(Json(answer.body)["ServerReturnCode"], -1);
    EXPECT_EQ(handler->Dashboard()["totals"]["progressRecords"], 0);
}

TEST_P(TrackerTest, PlayersBelongToTheirGame) {
    auto config = TestConfig();
    config.gameId = 0;  // any game
    Make(config);
    const std::string id = Register("device-1");
    Fields other = ValidRequests(id).at("updatePlayerPushAttributes");
    // Index 2 is the game id, after the API version and the secret, so this relies on the order of
    // the common fields. With any game accepted, 77 passes the credential check and the refusal
    // has to come from the player lookup: 404 with code 3, not 403 with code 1.
    other[2].second = "77";
    auto answer = Post("updatePlayerPushAttributes", other);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(Json(answer.body)["ServerReturnCode"], 3);
}

TEST_P(TrackerTest, OnlyFormsAreRead) {
    for (const char* type : {"application/json", "text/plain", "", "multipart/form-data; boundary=x"}) {
        auto answer = Post("initialize", Initialize("device-1"), type);
        EXPECT_EQ(answer.status, 415) << type;
    }
    // Parameters after the media type are ignored, so a charset does not turn a form away.
    EXPECT_EQ(Post("initialize", Initialize("device-1"), "application/x-www-form-urlencoded; charset=UTF-8").status,
              200);
    // "%zz" is a broken percent escape, so the body is refused while it is parsed. The next line
    // sends an empty body to an unknown name and still gets 404, as the name is checked first.
    EXPECT_EQ(handler->Handle("initialize", kForm, "a=%zz").status, 400);
    EXPECT_EQ(handler->Handle("nope", kForm, "").status, 404);
}

TEST_P(TrackerTest, HostileTextNeverBreaksTheAnswersOrTheDashboard) {
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, and the JSON library's dump throws on
    // such text by default. Since the error message repeats the endpoint name, the handler has to
    // deal with these bytes before it writes the answer.
    auto answer = handler->Handle("\xff\xfe/../initialize", kForm, "");
    EXPECT_EQ(answer.status, 404);
    EXPECT_FALSE(Json(answer.body).is_discarded());
    Fields evil = Initialize("dev'); DROP TABLE players;--\"<script>");
    EXPECT_EQ(Post("initialize", evil).status, 200);
    auto dashboard = handler->Dashboard();
    // The text comes back unchanged: quotes, SQL and markup are stored as data, neither stripped
    // nor escaped. Whatever displays the dashboard has to escape it.
    EXPECT_EQ(dashboard["players"][0]["deviceId"], "dev'); DROP TABLE players;--\"<script>");
    EXPECT_NO_THROW(dashboard.dump());
}

// The lambda uses the parameter itself as the test name suffix, so entries of kStores must be
// unique and made of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Stores, TrackerTest, kStores, [](const auto& info) { return info.param; });

TEST(TrackerConfigTest, RefusesUnknownKeysAndBadValues) {
    // Keys are case-sensitive, so "gameid" is unknown. Weights of {0, 0} add up to 0 and leave no
    // share to compute, a failure rate of 2 is more than every request, and endpoint names inside
    // the faults must exist.
    const json bad[] = {
        {{"gameid", 4}},
        {{"gameId", -1}},
        {{"qualitySetting", 11}},
        {{"abTest", {{"id", 1}, {"weights", {0, 0}}}}},
        {{"faults", {{"failureRate", 2}}}},
        {{"faults", {{"status", {{"initialise", 500}}}}}},
        {{"faults", {{"blackHole", {"nowhere"}}}}},
        {{"faults", {{"delay", 5}}}},
        {{"bodyLimit", 10}},
    };
    for (const auto& doc : bad) {
        // A new object per document, so the check for gameId 0 sees the default and not something
        // an earlier document left behind.
        tracker::TrackerConfig config;
        std::string error;
        EXPECT_FALSE(config.Apply(doc, &error)) << doc.dump();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(config.gameId, 0) << "a refused file changes nothing";
    }
    tracker::TrackerConfig config;
    // A null "qualitySetting" is accepted, as the setting is optional. "gameSettings" names one
    // key only, to show that the section is merged over the defaults and does not replace them.
    ASSERT_TRUE(config.Apply(json::parse(R"({"gameId":42,"qualitySetting":null,"abTest":{"id":2,"weights":[90,10]},
        "gameSettings":{"trackProgress":false},"faults":{"status":{"initialize":500},"rejectProgress":true}})"),
                             nullptr));
    EXPECT_EQ(config.gameId, 42);
    EXPECT_EQ(config.abTest.weights, (std::vector<int>{90, 10}));
    EXPECT_EQ(config.gameSettings["trackProgress"], false);
    EXPECT_EQ(config.gameSettings["liveTuneEnabled"], true) << "the defaults stay unless named";
    EXPECT_EQ(config.faults.status.at("initialize"), 500);
    EXPECT_TRUE(config.faults.rejectProgress);
}

}  // namespace
