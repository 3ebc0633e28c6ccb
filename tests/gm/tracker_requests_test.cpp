/*
 * Checks the form requests that TrackerRequests builds, without sending them: address, time-out,
 * and the fields with their order and text. A client is registered first, because most requests
 * carry the player id from the registration answer. Each table row pairs a built request with what
 * it should contain, and one loop compares them all. The conversion of revenue to whole numbers is
 * tested separately at its limits.
 */
#include "gm/tracker_requests.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gm_fixture.hpp"

namespace {

using gm_testing::Fields;
using VantorGM::TrackerRequests;

class TrackerRequestsTest : public gm_testing::GmTest {
public:
    // The fields after the three common ones (and, where present, "playerId").
    static Fields After(const engine::HttpRequest& request, std::size_t common) {
        // Fields is a list of pairs and not a map, so comparing the result checks the order of the
        // fields and would notice duplicates.
        Fields fields;
        EXPECT_TRUE(engine::DecodeForm(request.body, fields));
        EXPECT_GE(fields.size(), common);
        EXPECT_EQ(fields.at(0).first, "clientApiVersion");
        return Fields(fields.begin() + static_cast<std::ptrdiff_t>(common), fields.end());
    }
};

TEST_F(TrackerRequestsTest, EveryEndpointHasItsFieldsInOrderAndItsTimeOut) {
    Reply(200, gm_testing::SuccessBody());
    StartClient();
    // Two frames let the scripted answer arrive. The id in it is larger than 32 bits can hold, so
    // a narrowed id would fail the next line, and the test stops there because the rows below
    // depend on it.
    Frames(2);
    ASSERT_EQ(VantorGM::VorGm::PlayerId(), 123456789012);

    VantorGM::SessionDataContainer sessions;
    VantorGM::ImpressionContainer impressions;
    impressions.impressionDataList.push_back({"rewarded", "net", "video", 2, 0.125});
    // The impressions are turned into JSON text first and then stored as a string, so their quotes
    // appear escaped inside the outer JSON.
    sessions.impressionDataList.push_back({"123456789012_1700000000", 42, engine::ToJsonText(impressions)});
    // Given without impressions, this entry must still send its "i" field, as "{}".
    sessions.impressionDataList.push_back({"123456789012_1700000100", 7});

    struct Case {
        engine::HttpRequest request;
        const char* endpoint;
        double timeout;
        std::size_t common;  // 3, or 4 with "playerId"
        Fields fields;
    };
    // The requests are built while this array is initialised, so registration has to come before
    // it. Missing price and currency drop their fields instead of sending empty ones, and flags
    // become 1 or 0. In updateSession the counts run rewarded, interstitial, banner but the
    // revenues run the other way: 1.99 is sent as banner "1", -0.5 as interstitial "0" and 12.7 as
    // rewarded "12".
    const Case cases[] = {
        {TrackerRequests::Payment(true, "r&c", 4.99, std::string("EUR"), false),
         "payment",
         0,
         4,
         {{"isSubscription", "1"}, {"receipt", "r&c"}, {"price", "4.99"}, {"currency", "EUR"}, {"userInitiated", "0"}}},
        {TrackerRequests::Payment(false, "r", std::nullopt, std::nullopt, true),
         "payment",
         0,
         4,
         {{"isSubscription", "0"}, {"receipt", "r"}, {"userInitiated", "1"}}},
        {TrackerRequests::UpdatePlayerAppsFlyerAttributes(R"({"a":1})"),
         "updatePlayerAppsFlyerAttributes",
         10,
         4,
         {{"conversionData", R"({"a":1})"}}},
        {TrackerRequests::UpdatePlayerPushAttributes("tok"),
         "updatePlayerPushAttributes",
         10,
         4,
         {{"pushToken", "tok"}}},
        {TrackerRequests::UpdatePlayerAbTestAttributes(4, -2),
         "updatePlayerAbTestAttributes",
         10,
         4,
         {{"abTestId", "4"}, {"abTestGroup", "-2"}}},
        {TrackerRequests::UpdatePlayerAdvertiserId("ad"), "updatePlayerAdvertiserId", 10, 4, {{"advertiserId", "ad"}}},
        {TrackerRequests::UpdateSession({95, 1, 2, 3, 1.99, -0.5, 12.7}),
         "updateSession",
         0,
         4,
         {{"duration", "95"},
          {"rewardedWatched", "1"},
          {"interstitialWatched", "2"},
          {"bannerWatched", "3"},
          {"estBannerRevenue", "1"},
          {"estInterstitialRevenue", "0"},
          {"estRewardedRevenue", "12"}}},
        {TrackerRequests::UpdateSessionData(sessions),
         "updateSessionData",
         10,
         4,
         {{"sessionData",
           R"({"impressionDataList":[{"k":"123456789012_1700000000","d":42,"i":"{\"impressionDataList\":[{\"g\":\"rewarded\",\"n\":\"net\",\"f\":\"video\",\"c\":2,\"r\":0.125}]}"},)"
           R"({"k":"123456789012_1700000100","d":7,"i":"{}"}]})"}}},
        {TrackerRequests::UpdateSessionDataSuccess({"a_1", "a_2"}),
         "updateSessionDataSuccess",
         10,
         3,
         {{"keys", "a_1,a_2"}}},
        {TrackerRequests::UpdatePlayerProgress({{"L001", 1, 42, 1}}),
         "updatePlayerProgress",
         30,
         4,
         {{"progress", R"([{"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}])"}}},
        {TrackerRequests::Performance("M", "OS", 3, -1, 58),
         "performance",
         0,
         3,
         {{"deviceModel", "M"}, {"deviceOs", "OS"}, {"qualitySetting", "3"}, {"initialFps", "-1"}, {"finalFps", "58"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.request.url, std::string(gm_testing::kTrackerUrl) + "/" + c.endpoint);
        EXPECT_DOUBLE_EQ(c.request.timeoutSeconds, c.timeout) << c.endpoint;
        // For rows with 3 common fields this also proves that no player id is sent: it would stand
        // first in the remainder and break the comparison.
        EXPECT_EQ(After(c.request, c.common), c.fields) << c.endpoint;
        if (c.common == 4) {
            Fields all;
            ASSERT_TRUE(engine::DecodeForm(c.request.body, all));
            // Index 3 is the place right after the three common fields.
            EXPECT_EQ(all.at(3), (std::pair<std::string, std::string>{"playerId", "123456789012"}));
        }
    }
}

// Needs no fixture, as WholeRevenue works on its argument alone. Converting a NaN or an
// out-of-range double to an integer is undefined in C++, so such values must be handled before the
// cast: NaN gives 0 and the rest stop at the nearest limit.
TEST(TrackerRevenueTest, RevenueIsTruncatedTowardZeroAndKeptInRange) {
    EXPECT_EQ(TrackerRequests::WholeRevenue(2.9), 2);
    // Tells truncation from rounding down, which would give -3.
    EXPECT_EQ(TrackerRequests::WholeRevenue(-2.9), -2);
    EXPECT_EQ(TrackerRequests::WholeRevenue(std::nan("")), 0);
    EXPECT_EQ(TrackerRequests::WholeRevenue(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TrackerRequests::WholeRevenue(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::int64_t>::min());
}

}  // namespace
