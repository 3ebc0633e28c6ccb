/*
 * Exercises the analytics hub from a reported event to what the GameAnalytics and engine
 * connectors were told. The tests vary the order of StartHub, Register and Report, because that
 * order decides whether an event is delivered, held or lost. The recorder keeps its calls over a
 * relaunch and the store keeps its markers, so the once-per-install events can be counted over
 * several launches.
 */
#include "analytics/vor_analytics_controller.hpp"

#include <gtest/gtest.h>

#include "analytics_fixture.hpp"

namespace {

using analytics_testing::AnalyticsTest;
using analytics_testing::JsonDictionary;
using VantorAnalytics::AnalyticsParameters;
using VantorAnalytics::VorAnalyticsController;

using VorAnalyticsControllerTest = AnalyticsTest;

TEST_F(VorAnalyticsControllerTest, EachConnectorGetsTheEventInItsOwnForm) {
    struct Case {
        const char* name;
        AnalyticsParameters parameters;
        const char* designId;
    };
    // Six entries, of which the design id takes only the first four: a GameAnalytics event id has
    // at most five parts split by colons, and the name is one of them. IsInitial and Count are
    // therefore missing from the expected id, while the engine still gets all six.
    const JsonDictionary att{{"AbTestId", "a"}, {"AbTestGroup", "g"}, {"Result", "r"},
                             {"AtStart", "s"},  {"IsInitial", "i"},   {"Count", 3}};
    // The ids also fix how values become text: true gives "True", null gives nothing after the
    // underscore, and 0.5 stays "0.5". No parameters and an empty dictionary both give the bare
    // name.
    const Case cases[] = {
        {"ATTCustomOverlay", att, "ATTCustomOverlay:AbTestId_a:AbTestGroup_g:Result_r:AtStart_s"},
        {"LevelEnd", JsonDictionary{{"level", 3}, {"won", true}}, "LevelEnd:level_3:won_True"},
        {"Test Event 1", JsonDictionary{{"TestKey1", "TestValue1"}, {"TestKey2", 33}},
         "Test Event 1:TestKey1_TestValue1:TestKey2_33"},
        {"Nulls", JsonDictionary{{"key", nullptr}, {"rate", 0.5}}, "Nulls:key_:rate_0.5"},
        {"Bare", std::nullopt, "Bare"},
        {"Empty", JsonDictionary{}, "Empty"},
    };
    Register();
    StartHub();
    // Registration and start-up make calls of their own, such as FirstOpen. Without the clearing,
    // the checks for a non-empty list would pass even if the first case sent nothing.
    recorder->calls.clear();
    for (const auto& c : cases) {
        VorAnalyticsController::Report(c.name, 2.5f, c.parameters);
        const auto ga = recorder->Of("GameAnalytics");
        const auto engine = recorder->Of("EngineAnalytics");
        ASSERT_FALSE(ga.empty());
        ASSERT_FALSE(engine.empty());
        EXPECT_EQ(ga.back().call, "NewDesignEvent");
        EXPECT_EQ(ga.back().eventId, c.designId);
        EXPECT_FALSE(ga.back().value) << "no connector passes the value on";
        EXPECT_EQ(engine.back().call, "CustomEvent");
        EXPECT_EQ(engine.back().eventId, c.name);
        EXPECT_EQ(engine.back().parameters, c.parameters) << "the engine gets the dictionary unchanged";
        EXPECT_FALSE(engine.back().value);
    }
    // One warning over all the cases: "Empty" causes it, while "Bare", which has no dictionary at
    // all, does not.
    EXPECT_EQ(LinesWith("You have tried to send an event with empty parameters dictionary in Empty event."), 1u);
}

// The engine connector passes the event on at once, while the GameAnalytics one keeps it until
// registration has given it a custom id. The expected order shows the held "Early" going out after
// Initialize and ahead of the newer FirstOpen.
TEST_F(VorAnalyticsControllerTest, GameAnalyticsHoldsEventsUntilItsSdkIsSetUpAfterRegistration) {
    StartHub();
    VorAnalyticsController::Report("Early", std::nullopt, JsonDictionary{{"k", 1}});
    EXPECT_EQ(CallsOf("EngineAnalytics"), (std::vector<std::string>{"CustomEvent Early"}));
    EXPECT_TRUE(CallsOf("GameAnalytics").empty());

    Register();
    // The first launch's FirstOpen comes with registration; the SDK is set up before any design event.
    EXPECT_EQ(CallsOf("GameAnalytics"),
              (std::vector<std::string>{"SetCustomId", "Initialize", "NewDesignEvent Early:k_1",
                                        "NewDesignEvent FirstOpen"}));
    EXPECT_EQ(recorder->Of("GameAnalytics").front().parameters, (JsonDictionary{{"customId", "123456789012"}}));
    EXPECT_EQ(CallsOf("EngineAnalytics"), (std::vector<std::string>{"CustomEvent Early", "CustomEvent FirstOpen"}));
}

// Events are held by a connector, not by the hub's static Report. With no hub started there is
// nobody to hold "Nobody", and a later start does not replay it.
TEST_F(VorAnalyticsControllerTest, NoConnectorListeningDropsTheEvent) {
    VorAnalyticsController::Report("Nobody");
    Register();
    StartHub();
    EXPECT_EQ(EventsNamed("EngineAnalytics", "Nobody") + EventsNamed("GameAnalytics", "Nobody"), 0u);
}

// Each launch calls StartHub before Register, and the first one reports the level twice, so both a
// repeat within a launch and a repeat after a relaunch must be ignored.
TEST_F(VorAnalyticsControllerTest, FirstOpenAndFirstLevelCompletedOncePerInstall) {
    StartHub();  // at start-up, before the tracker answers
    Register();
    VorAnalyticsController::ReportFirstLevelCompleted();
    VorAnalyticsController::ReportFirstLevelCompleted();
    Relaunch();
    StartHub();  // at start-up, before the tracker answers
    Register();
    VorAnalyticsController::ReportFirstLevelCompleted();
    EXPECT_EQ(store->GetInt("gmFirstLevelCompleted", 0), 1);
    for (const char* tool : {"GameAnalytics", "EngineAnalytics"}) {
        EXPECT_EQ(EventsNamed(tool, "FirstOpen"), 1u) << tool;
        EXPECT_EQ(EventsNamed(tool, "FirstLevelCompleted"), 1u) << tool;
    }
    const auto engine = recorder->Of("EngineAnalytics");
    for (const auto& call : engine) EXPECT_FALSE(call.parameters) << call.eventId << " has no parameters";

    // A reinstall starts with an empty store: both are reported again.
    store->DeleteAll();
    Relaunch();
    StartHub();  // at start-up, before the tracker answers
    Register();
    VorAnalyticsController::ReportFirstLevelCompleted();
    // The recorder was not cleared, so 2 is one report from the first install plus one after the
    // store was emptied.
    EXPECT_EQ(EventsNamed("EngineAnalytics", "FirstOpen"), 2u);
    EXPECT_EQ(EventsNamed("EngineAnalytics", "FirstLevelCompleted"), 2u);
}

// An install that has only the older key counts as having reported already: nothing is sent, and
// the marker is carried over to gmFirstLevelCompleted.
TEST_F(VorAnalyticsControllerTest, TheOlderMarkerMeansTheFirstLevelWasReportedBefore) {
    store->SetInt("facebookFirstLevelCompleted", 1);
    Register();
    StartHub();
    VorAnalyticsController::ReportFirstLevelCompleted();
    EXPECT_EQ(EventsNamed("EngineAnalytics", "FirstLevelCompleted"), 0u);
    EXPECT_EQ(store->GetInt("gmFirstLevelCompleted", 0), 1);
    EXPECT_EQ(LinesWith("Replacing facebook level completed key."), 1u);
}

}  // namespace
