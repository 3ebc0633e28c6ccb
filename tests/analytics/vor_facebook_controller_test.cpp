/*
 * Follows the Facebook SDK from Init to ActivateApp and checks what stands between the two.
 * Advertiser tracking has to be set before activation, and its value comes from the IDFA
 * authorization status, so an undecided status holds both calls back. The remaining tests cover a
 * failed start, an SDK that is already running, and the time scale while the SDK hides the game.
 */
#include "analytics/vor_facebook_controller.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "analytics_fixture.hpp"
#include "engine/time.hpp"
#include "gm/vor_gm_idfa_controller.hpp"

namespace {

using analytics_testing::AnalyticsTest;
using analytics_testing::JsonDictionary;
using VantorAnalytics::VorFacebookController;
using VantorGM::IDFAAuthorizationStatus;
using VantorGM::VorGmIDFAController;

using VorFacebookControllerTest = AnalyticsTest;

TEST_F(VorFacebookControllerTest, AdvertiserTrackingFollowsTheAuthorizationAnswerBeforeActivation) {
    using S = IDFAAuthorizationStatus;
    // An empty answer means the status is not changed after the start. An empty tracking means
    // that neither the tracking flag nor the activation may be sent.
    struct Case {
        const char* name;
        S atStart;
        std::optional<S> answer;  // given after start, while activation waits
        std::optional<bool> tracking;
    };
    const Case cases[] = {
        {"not needed", S::NotNecessary, std::nullopt, true},
        {"open, then denied", S::NotDetermined, S::Denied, false},
        {"open, then authorized", S::NotDetermined, S::Authorized, true},
        {"open, then restricted", S::NotDetermined, S::Restricted, false},
        {"authorized before", S::Authorized, std::nullopt, true},
        {"denied before", S::Denied, std::nullopt, false},
        {"open, never answered", S::NotDetermined, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Initialize works once per start of the application, so each case needs a launch of its
        // own. The recorder outlives the relaunch and has to be cleared by hand.
        Relaunch();
        recorder->calls.clear();
        VorGmIDFAController::SetAuthorizationStatus(c.atStart);
        VorFacebookController::Initialize();
        VorFacebookController::Initialize();  // once per start of the application
        if (c.answer) {
            EXPECT_EQ(CallsOf("Facebook"), std::vector<std::string>{"Init"}) << c.name << ": activation waits";
            EXPECT_TRUE(LogHas("Wait for authorization!")) << c.name;
            VorGmIDFAController::SetAuthorizationStatus(*c.answer);
            VorGmIDFAController::SetAuthorizationStatus(S::NotDetermined);  // a later change is not heard
        }
        const auto calls = recorder->Of("Facebook");
        // Still undecided at the end: the SDK is initialized and stays unactivated, with no
        // tracking value guessed for it.
        if (!c.tracking) {
            EXPECT_EQ(CallsOf("Facebook"), std::vector<std::string>{"Init"}) << c.name;
            continue;
        }
        // The whole list is compared, so a second Initialize or the late status change would show
        // up here as extra calls. For "open, then denied" the middle call carries enabled = false,
        // and activation follows all the same.
        EXPECT_EQ(CallsOf("Facebook"),
                  (std::vector<std::string>{"Init", "SetAdvertiserTrackingEnabled", "ActivateApp"}))
            << c.name;
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1].parameters, (JsonDictionary{{"enabled", *c.tracking}})) << c.name;
        EXPECT_TRUE(LogHas("Facebook activated")) << c.name;
    }
}

TEST_F(VorFacebookControllerTest, InitializationResults) {
    // A failed start is logged and the SDK is not called again.
    facebook->completeInitLater = true;
    // With completeInitLater set, Init is recorded but its result stays open until CompleteInit,
    // which lets the test look at the log before the answer and then choose failure.
    VorFacebookController::Initialize();
    EXPECT_TRUE(LogHas("Initializing Facebook SDK"));
    facebook->CompleteInit(false);
    EXPECT_TRUE(LogHas("Facebook initialize result: False"));
    EXPECT_TRUE(LogHas("Failed to Initialize the Facebook SDK"));
    EXPECT_EQ(CallsOf("Facebook"), std::vector<std::string>{"Init"});

    // An SDK something else already started is not started again.
    Relaunch();
    recorder->calls.clear();
    facebook->alreadyInitialized = true;
    VorFacebookController::Initialize();
    // Init is missing from the list, yet the two steps after it still run: an SDK started
    // elsewhere skips only the initialization.
    EXPECT_EQ(CallsOf("Facebook"), (std::vector<std::string>{"SetAdvertiserTrackingEnabled", "ActivateApp"}));
    EXPECT_TRUE(LogHas("Facebook SDK is already INITIALIZED!"));
}

// Hiding brings the time scale to 0, which stops scaled game time, and showing the game again
// brings it back to 1. One frame is run before each reading.
TEST_F(VorFacebookControllerTest, TheSdkHidingTheGameStopsItsTime) {
    VorFacebookController::Initialize();
    facebook->HideGame(true);
    Frames(1);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    facebook->HideGame(false);
    Frames(1);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

}  // namespace
