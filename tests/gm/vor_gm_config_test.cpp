/*
 * Checks the client configuration and the merging of game settings sent by the server. A
 * configuration takes stored preferences and device values when it is built, so the tests prepare
 * those first and then construct a new one. The advertising id is the exception that arrives a
 * frame later, and the platform is looked up on each call.
 */
#include "gm/vor_gm_config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/application.hpp"
#include "engine/time.hpp"
#include "gm/game_settings.hpp"
#include "gm_fixture.hpp"

namespace {

using VantorGM::VorGmConfig;
using namespace std::chrono_literals;

class VorGmConfigTest : public gm_testing::GmTest {
public:
    // The reference cast throws std::bad_cast if the application runs on any other clock.
    engine::ManualUtcClock& clock() { return dynamic_cast<engine::ManualUtcClock&>(app->Utc()); }
};

TEST_F(VorGmConfigTest, FirstRunWritesTheMarkersAndTheNextDayCountsAge) {
    // 2023-11-14 22:13:20 UTC: the age counts from that day's midnight.
    VorGmConfig first(7, "k");
    EXPECT_TRUE(first.IsFirstSession());
    EXPECT_EQ(first.UserAge(), 0);
    EXPECT_TRUE(app->Prefs().HasKey("gmIsFirstTime"));
    EXPECT_EQ(app->Prefs().GetString("gmInitialLaunchTime"), "14 November 2023");
    EXPECT_EQ(app->Prefs().GetString("gmDeviceId"), device->secureDeviceId);

    // 22:13:20 plus two hours is 00:13:20 on 15 November. The age becomes 1 after only two hours
    // because calendar days count, not spans of 24 hours.
    clock().Set(clock().Now() + 2h);  // past midnight
    // The id stored by the first run must win over what the device reports now.
    device->secureDeviceId = "another";
    VorGmConfig next(7, "k");
    EXPECT_FALSE(next.IsFirstSession());
    EXPECT_EQ(next.UserAge(), 1);
    EXPECT_EQ(next.DeviceId(), "0123456789abcdef0123456789abcdef");
}

TEST_F(VorGmConfigTest, StoredDatesReadBackAndUnreadableOnesAreNow) {
    const auto day = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};
    // The time of day is dropped, so reading the text back gives midnight of that day.
    EXPECT_EQ(VorGmConfig::FormatStoredDate(day + 23h), "17 December 2026");
    EXPECT_EQ(VorGmConfig::ParseStoredDate("17 December 2026"), VorGmConfig::TimePoint(day));
    EXPECT_EQ(VorGmConfig::ParseStoredDate("1 january 2020"),
              VorGmConfig::TimePoint(std::chrono::sys_days{std::chrono::year{2020} / 1 / 1}));
    // In order: empty, a day the month lacks, a shortened month, no year, a day that is no number,
    // and trailing text.
    for (const char* bad : {"", "31 February 2020", "17 Dec 2026", "17 December", "x December 2026", "1 May 2020 x"})
        EXPECT_FALSE(VorGmConfig::ParseStoredDate(bad)) << bad;
    app->Prefs().SetString("gmLastActiveAt", "garbage");
    VorGmConfig config(7, "k");
    // No frame runs in between and the clock is manual, so an exact comparison holds.
    EXPECT_EQ(config.LastActiveAt(), engine::Time::UtcNow());
}

TEST_F(VorGmConfigTest, AdvertisingIdAnswerIsStoredOrClearedWhenRefused) {
    struct Case {
        const char* name;
        std::string answer;
        bool raised;
    };
    const Case cases[] = {
        {"a real id", "ad-7", true},
        {"tracking refused", std::string(VorGmConfig::kRefusedAdvertisingId), false},
        // An empty answer is stored like any other and announced; the senders skip an empty id.
        {"no id", "", true},
    };
    int raised = 0;
    VorGmConfig::AdvertisingIdReceived.Subscribe([&] { ++raised; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With an earlier id in the store, the refused case shows that the id is cleared and not
        // just left unset.
        engine::Prefs().SetString("gmAdvertisingId", "earlier-id");
        raised = 0;
        device->advertisingId = c.answer;
        VorGmConfig config(7, "k");
        EXPECT_FALSE(config.IsAdvertisingIdReceived());
        Frames(1);
        EXPECT_TRUE(config.IsAdvertisingIdReceived());
        EXPECT_EQ(config.AdvertisingId(), c.raised ? c.answer : "");
        EXPECT_EQ(raised, c.raised ? 1 : 0);
    }
}

TEST_F(VorGmConfigTest, VersionAndPlatform) {
    struct Case {
        const char* version;
        float number;
    };
    // The number stops before a second dot and falls back to 0 for unreadable text, while the
    // version text stays whole.
    for (const Case c : {Case{"1.4", 1.4f}, Case{"2", 2.0f}, Case{"1.4.2", 1.4f}, Case{"x", 0.0f}}) {
        device->applicationVersion = c.version;
        VorGmConfig config(7, "k");
        EXPECT_FLOAT_EQ(config.ClientVersion(), c.number) << c.version;
        EXPECT_EQ(config.ClientVersionText(), c.version);
    }
    VorGmConfig config(7, "k");
    VantorGM::VorGm::SimulatePlatform = 4;
    EXPECT_EQ(config.PlatformId(), 4);
    // The simulated platform is still 4 here, yet a real phone platform takes precedence over it.
    device->platform = engine::PlatformKind::IPhone;
    EXPECT_EQ(config.PlatformId(), 1);
    device->platform = engine::PlatformKind::Android;
    EXPECT_EQ(config.PlatformId(), 2);
    EXPECT_EQ(config.GetNonEmptyRefSource(), "Organic");
}

TEST(VorGmGameSettingsTest, MergeTakesGivenTextsAndAlwaysTheSwitches) {
    VantorGM::VorGmGameSettings settings("store", /*legacy*/ true, /*subscription*/ true, /*persistent*/ true);
    VantorGM::VorGmGameSettings server;
    // 1e-50 is too small for a float and ends as 0. The number given for adjustFirstOpenEvent, a
    // text setting, leaves that token empty without failing the parse.
    ASSERT_TRUE(VantorGM::VorGmGameSettings::Parse(
        R"({"adjustGiftEvent":"gift","minClientVersion":1e-50,"pushEnabled":true,"PersistentProgressEnabled":false,
            "adjustFirstOpenEvent":5})",
        server));
    settings.CopyFrom(server);
    EXPECT_EQ(settings.AppStoreId(), "store");
    EXPECT_EQ(settings.AdjustGiftEventToken(), "gift");
    EXPECT_EQ(settings.AdjustFirstOpenEventToken(), "");
    EXPECT_FLOAT_EQ(settings.MinClientVersion(), 0.0f);
    EXPECT_TRUE(settings.PushEnabled());
    EXPECT_FALSE(settings.SubscriptionEnabled());  // absent switches go off
    EXPECT_FALSE(settings.LegacyMarketingEnabled());
    EXPECT_TRUE(settings.PersistentProgressEnabled);  // never taken

    ASSERT_TRUE(VantorGM::VorGmGameSettings::Parse(R"({"minClientVersion":2,"appStoreId":"new"})", server));
    settings.CopyFrom(server);
    EXPECT_FLOAT_EQ(settings.MinClientVersion(), 2.0f);
    EXPECT_EQ(settings.AppStoreId(), "new");
    // Valid JSON is not enough: an array or a string holding an object is refused as well.
    for (const char* bad : {"", "[]", "\"{}\"", "{"})
        EXPECT_FALSE(VantorGM::VorGmGameSettings::Parse(bad, server)) << bad;
}

}  // namespace
