/*
 * Runs the controller base against a scripted transport, device and clock, and checks what reaches
 * its static events, the log and the stored preferences. A test scripts the server's reply if it
 * needs one, subscribes, adds the controller and then steps frames, because start-up advances only
 * as time passes. Registration comes first, the remote settings follow on a fixed step, and only
 * then does the base count as initialized. Offline, the cached settings take the place of both.
 */
#include "gm/vor_gm_controller_base.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/looks.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller.hpp"
#include "gm/vor_remote_settings_provider.hpp"
#include "gm_fixture.hpp"

namespace {

using engine::LogChannel;
using VantorGM::VorGm;
using VantorGM::VorGmControllerBase;

class VorGmControllerBaseTest : public gm_testing::GmTest {
public:
    // The game id must not be zero, because the client refuses to register with it. The component
    // only starts its work with the frames that the caller steps afterwards.
    VantorGames::VorGmController* AddController() {
        VantorGM::GmBuildSettings settings;
        settings.gameId = 7;
        settings.secretKey = gm_testing::kSecret;
        settings.trackerUrl = gm_testing::kTrackerUrl;
        settings.gameSettings.AppStoreId = "123";
        auto* object = engine::CreateObject("VorGmController");
        return object->AddComponent<VantorGames::VorGmController>(settings);
    }
    // Both settings entries are JSON text inside a JSON string, so they are parsed a second time.
    // The version goes in unquoted and must read as a JSON number: "1.5" gives
    // {"minClientVersion":1.5}.
    std::string Body(const char* minClientVersion) {
        return std::string(R"({"ServerReturnCode":0,"playerId":11,"gameSettings":"{\"minClientVersion\":)") +
               minClientVersion + R"(}","settings":"{\"idfaAuthenticationOnInitialize\":\"False\"}"})";
    }
};

TEST_F(VorGmControllerBaseTest, ReadyAfterTheRemoteSettingsAndAnUpdateDemandedOnlyForAnOlderBuild) {
    struct Case {
        const char* minimum;
        bool update;
    };
    // The fixture's build is version 1.4: a minimum of 1.5 is newer and demands an update, an
    // equal 1.4 does not, and 0 asks for nothing.
    for (const Case c : {Case{"1.5", true}, Case{"1.4", false}, Case{"0", false}}) {
        Restart();
        log->Clear();
        Reply(200, Body(c.minimum));
        int updates = 0, ready = 0;
        VorGmControllerBase::UpdateRequired.Subscribe([&] { ++updates; });
        VorGmControllerBase::DoAfterInitialized([&] { ++ready; });
        auto* controller = AddController();
        Frames(3);  // start, the registration's first step, the answer
        EXPECT_TRUE(VorGm::IsInitialized()) << c.minimum;
        // Registration alone is not enough: callers of DoAfterInitialized may rely on the remote
        // settings, so the base has to stay uninitialized until these are in.
        EXPECT_FALSE(VorGmControllerBase::IsInitialized());
        Frames(2);  // the remote settings' fixed step
        EXPECT_TRUE(VorGmControllerBase::IsInitialized()) << c.minimum;
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(updates, c.update ? 1 : 0) << c.minimum;
        EXPECT_EQ(
            log->Contains(LogChannel::Error, "[VorGmController] : Min Client Version requirement does NOT satisfied!"),
            c.update);
        EXPECT_FALSE(controller->IdfaAuthenticationOnInitialize);
        // A further fifty frames show that the demand is raised once per start and not repeated on
        // later frames.
        Frames(50);
        EXPECT_EQ(updates, c.update ? 1 : 0);
    }
}

TEST_F(VorGmControllerBaseTest, OfflineStartIsReadyFromTheCacheAndNeverAsksForAnUpdate) {
    // Reachability is set on the device and in the utility, since the utility keeps its own value
    // and would otherwise notice the device's change only some time later.
    device->reachability = engine::Reachability::NotReachable;
    VantorUtilities::InternetConnectionController::SetInternetReachability(engine::Reachability::NotReachable);
    app->Prefs().SetString("settings", R"({"idfaAuthenticationOnInitialize":"True"})");
    int updates = 0;
    VorGmControllerBase::UpdateRequired.Subscribe([&] { ++updates; });
    auto* controller = AddController();
    Frames(3);
    EXPECT_TRUE(VorGmControllerBase::IsInitialized());
    EXPECT_TRUE(VorGm::RemoteSettings().IsRemoteSettingsReceived());
    EXPECT_EQ(updates, 0);
    // Without a registration there is no minimum version to compare with, so the result is empty,
    // which callers must tell apart from false.
    EXPECT_FALSE(controller->IsUpdateRequired().has_value());
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[VorGmController] : Vantor GM is not initialized yet!"));
    EXPECT_TRUE(transport->Requests().empty());
}

TEST_F(VorGmControllerBaseTest, PauseAndFocusOfTheFirstFixedStepAreNotPassedOn) {
    Reply(200, Body("1.0"));
    int pauses = 0, focuses = 0, quits = 0;
    VorGmControllerBase::PauseStateChanged.Subscribe([&](bool) { ++pauses; });
    VorGmControllerBase::FocusStateChanged.Subscribe([&](bool) { ++focuses; });
    VorGmControllerBase::ApplicationQuit.Subscribe([&] { ++quits; });
    AddController();
    Frames(1, 0.01);  // the controller starts; the first fixed step (0.02 s) has not passed
    app->Pause(true);
    app->Focus(false);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(focuses, 0);
    // The last-active date must not be written by an event that was swallowed.
    EXPECT_FALSE(app->Prefs().HasKey("gmLastActiveAt"));
    EXPECT_TRUE(
        log->Contains(LogChannel::Warning, "[DEBUG] [VorGmController] : On first frame. Will not fire Pause event."));
    EXPECT_TRUE(
        log->Contains(LogChannel::Warning, "[DEBUG] [VorGmController] : On first frame. Will not fire Focus event."));
    // The second 0.01 s brings the clock to 0.02 s, so the first fixed step runs and events pass
    // from here on.
    Frames(1, 0.01);
    EXPECT_TRUE(log->Contains(LogChannel::Warning, "[DEBUG] [VorGmController] : First frame finished!"));
    app->Pause(true);
    app->Focus(true);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(focuses, 1);
    EXPECT_EQ(app->Prefs().GetString("gmLastActiveAt"), "14 November 2023");
    app->Quit();
    EXPECT_EQ(quits, 1);
}

TEST_F(VorGmControllerBaseTest, QualityLevelScalesTheResolutionAndChoosesTheLooks) {
    auto* controller = AddController();
    int changes = 0;
    VorGmControllerBase::ResolutionChanged.Subscribe([&](int, int) { ++changes; });
    const auto& looks = app->Service<engine::Looks>();
    // Level 10 keeps the full 1280 by 720. As the size stays the same, no change event may be
    // raised.
    controller->OnQualitySettingsApplied(10);
    EXPECT_EQ(device->renderWidth, 1280);
    EXPECT_EQ(device->renderHeight, 720);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(looks.Current(), engine::Looks::ForQualityLevel(10));
    // Level 1 renders at half of each side, 1280 to 640 and 720 to 360, which is a real change and
    // raises the event once.
    controller->OnQualitySettingsApplied(1);
    EXPECT_EQ(device->renderWidth, 640);
    EXPECT_EQ(device->renderHeight, 360);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(looks.QualityLevel(), 1);
    EXPECT_FALSE(looks.Current().shadows);
    // The scene shrinks; the screen, and the UI on it, keep their size.
    EXPECT_EQ(device->screenWidth, 1280);
    EXPECT_EQ(device->screenHeight, 720);
}

TEST_F(VorGmControllerBaseTest, TheSecretKeyIsSentButNeverLogged) {
    // Debug output is switched on so that the search below also covers the lines written only in
    // that mode.
    VantorUtilities::VorLog::SetDebugModeOn(true);
    device->advertisingId = "ad-1";
    Reply(500, "nope");
    AddController();
    // Retries come about ten seconds apart, so 25 s holds three failed sends, near 0, 10 and 20 s.
    // The fourth, near 30 s, falls into the next 12 s and succeeds, so the log covers both
    // outcomes.
    Seconds(25);
    Reply(200, Body("1.0"));
    Seconds(12);
    ASSERT_TRUE(VorGm::IsInitialized());
    ASSERT_GE(transport->Requests().size(), 3u);
    EXPECT_NE(transport->Requests()[0].request.body.find("secretKey=s3cr3t-Key%26%3D"), std::string::npos);
    for (const auto& line : log->Lines()) {
        EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("s3cr3t-Key%26%3D"), std::string::npos) << line.text;
    }
}

}  // namespace
