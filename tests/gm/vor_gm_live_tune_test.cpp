/*
 * Checks how the game finds a quality level that keeps its frame rate near the target, by running
 * the real controller at simulated frame rates. After registration the starting level comes from
 * the stored value, else from the server, else from a short measurement. TakeSnapshot then
 * measures the current level and ApplyResult compares it with the previous measurement and moves,
 * settles or falls back to the best sample. A settled level is stored, signalled and reported to
 * the tracker once. Most tests follow that order: start, run long enough to register and take the
 * first level, then snapshots.
 */
#include "gm/vor_gm_live_tune.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_controller.hpp"
#include "gm_fixture.hpp"

namespace {

using engine::LogChannel;
using gm_testing::Fields;
using VantorGM::LiveTuneSource;
using VantorGM::VorGm;
using VantorGM::VorGmLiveTune;

// Registration answers with live tuning switched on by the server, and whatever else `extra` adds.
std::string Registration(const std::string& extra = "", bool liveTuneEnabled = true) {
    // The game settings are a JSON text inside the answer, hence the escaped quotes. The extra
    // part is pasted after them and must therefore be empty or begin with a comma.
    return std::string(R"({"ServerReturnCode":0,"playerId":11,"gameSettings":"{\"liveTuneEnabled\":)") +
           (liveTuneEnabled ? "true" : "false") + R"(}")" + extra + "}";
}

class VorGmLiveTuneTest : public gm_testing::GmTest {
public:
    // The controller of the start-up scene; it makes the client, registers, and scales the scene.
    void StartGame(const std::string& registration) {
        // The registration text is captured by value because the responder outlives this call. The
        // performance answer is read through the fixture at each request, so a test can change it
        // at any time.
        transport->SetResponder([this, registration](const engine::HttpRequest& r) {
            if (r.url.ends_with("/performance")) return Answer::Reply(performanceStatus, performanceBody);
            return Answer::Reply(200, registration);
        });
        VantorGM::GmBuildSettings settings;
        settings.gameId = 7;
        settings.secretKey = gm_testing::kSecret;
        settings.trackerUrl = gm_testing::kTrackerUrl;
        engine::CreateObject("VorGmController")->AddComponent<VantorGames::VorGmController>(settings);
        // Available as soon as the component is added, before a frame has run, which lets the
        // handlers below be in place before the first level is applied.
        tune = VorGm::LiveTune();
        ASSERT_NE(tune, nullptr);
        // The vectors belong to the fixture and the handlers append to them, so tests that restart
        // in a loop clear them before starting again.
        tune->QualitySettingsApplied.Subscribe([this](int level) { applied.push_back(level); });
        tune->TuningCompleted.Subscribe(
            [this](int level, int fps, LiveTuneSource source) { completed.emplace_back(level, fps, source); });
    }
    // Frames of 1 / fps for that many seconds of real time.
    void Run(double fps, double seconds) {
        // The end is compared with a margin of a billionth of a second, so that rounding in the
        // summed frame times does not add an extra frame.
        const double end = app->Clock().realtimeSinceStartup + seconds;
        while (app->Clock().realtimeSinceStartup + 1e-9 < end) app->Tick(1.0 / fps);
    }
    // One second of measuring at `fps`, then its result applied.
    void Snapshot(double fps) {
        // The measurement lasts one second; running 1.5 s leaves time for it to finish before
        // ApplyResult uses its result.
        tune->TakeSnapshot(1);
        Run(fps, 1.5);
        tune->ApplyResult();
    }
    // Debug output goes to the warning channel with a prefix, so a search in the info channel
    // would not find it.
    bool Debug(const std::string& text) const {
        return log->Contains(LogChannel::Warning, "[DEBUG] [VorGmLiveTune] : " + text);
    }
    std::size_t PerformanceReports() const {
        std::size_t n = 0;
        for (const auto& sent : transport->Requests()) n += sent.request.url.ends_with("/performance") ? 1 : 0;
        return n;
    }

    VorGmLiveTune* tune = nullptr;
    std::vector<int> applied;
    std::vector<std::tuple<int, int, LiveTuneSource>> completed;
    long performanceStatus = 200;
    std::string performanceBody = R"({"ServerReturnCode":0})";
};

TEST_F(VorGmLiveTuneTest, TheQuickTuneAtStartLowersTheLevelOnlyWellBelowTheTarget) {
    struct Case {
        double fps;
        // Level 10 means the quick tune changed nothing, and the sizes of 0 in those rows mean
        // that the render size was never set.
        int level;  // 10: left alone
        int width, height;
    };
    // 50 against 60 is 0.83 of the target: fast enough. 25 gives round(25 × 9 / 60 + 1) = round(4.75) = 5,
    // and the scene is drawn at 13 / 18 of 1280 × 720.
    for (const Case c : {Case{60, 10, 0, 0}, Case{50, 10, 0, 0}, Case{25, 5, 924, 520}}) {
        Restart();
        applied.clear();
        StartGame(Registration());
        // Four seconds cover the registration and the whole quick measurement, even at 25 frames a
        // second.
        Run(c.fps, 4.0);
        EXPECT_TRUE(Debug("QuickTune is started. Taking sample")) << c.fps;
        EXPECT_EQ(tune->CurrentQualitySetting(), c.level) << c.fps;
        EXPECT_EQ(device->renderWidth, c.width) << c.fps;
        // 13 / 18 of 1280 is 924.4, rounded to 924, and 13 / 18 of 720 is exactly 520.
        EXPECT_EQ(device->renderHeight, c.height) << c.fps;
        EXPECT_EQ(device->screenWidth, 1280);
        // A quick tune never ends the tuning: nothing is stored or reported, the next run measures again.
        EXPECT_FALSE(tune->IsTuningCompleted());
        EXPECT_FALSE(app->Prefs().HasKey("qualitySetting"));
        EXPECT_EQ(PerformanceReports(), 0u);
        if (c.level == 10) {
            EXPECT_TRUE(applied.empty()) << c.fps;
            // −1 stands for no value: a rate that is good enough applies no level and records no
            // initial rate.
            EXPECT_EQ(tune->InitialFps(), -1);
        } else {
            EXPECT_EQ(applied, std::vector<int>{c.level});
            EXPECT_EQ(tune->InitialFps(), 25);
            // Applying a level also sets the frame rate to the target and turns vertical sync off.
            EXPECT_EQ(device->targetFrameRate, 60);
            EXPECT_EQ(device->vSyncCount, 0);
            EXPECT_TRUE(Debug("QuickTune is finished. Average FPS: 25, QualitySetting: 5"));
        }
    }
}

TEST_F(VorGmLiveTuneTest, ALevelStoredByAnEarlierTuningIsAppliedOverTheServersWithoutMeasuring) {
    // The server offers 4 below, so the expected 7 can only come from the preferences.
    app->Prefs().SetInt("qualitySetting", 7);
    StartGame(Registration(R"(,"qualitySetting":"4")"));
    Run(25, 4.0);
    EXPECT_EQ(applied, std::vector<int>{7});
    // A stored level means an earlier run finished its search, so this one begins as completed,
    // without a source of its own.
    EXPECT_TRUE(tune->IsTuningCompleted());
    EXPECT_EQ(tune->Source(), LiveTuneSource::None);
    EXPECT_TRUE(Debug("Local Config will be applied. QualitySetting: 7"));
    EXPECT_TRUE(log->Contains(LogChannel::Info, "[VorGmLiveTune] : Config will be applied. QualitySetting: 7"));
    EXPECT_FALSE(Debug("QuickTune is started. Taking sample"));
    EXPECT_EQ(device->renderWidth, 1067);  // 15 / 18 of 1280 is 1066.7
    EXPECT_EQ(device->renderHeight, 600);
    // Completed: snapshots are refused and nothing is reported.
    tune->TakeSnapshot(1);
    EXPECT_TRUE(Debug("Tuning is already completed"));
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(PerformanceReports(), 0u);
}

TEST_F(VorGmLiveTuneTest, TheServersLevelIsAppliedAndAMissingOrMalformedOneMeansAQuickTune) {
    struct Case {
        const char* extra;
        int level;
        LiveTuneSource source;
        LogChannel channel;
        const char* line;
    };
    // The level is accepted as a text or as a number. The last two rows have no usable level, so
    // the quick tune measures 25 frames a second and arrives at 5, as in the quick-tune test.
    for (const Case c : {Case{R"(,"qualitySetting":"4")", 4, LiveTuneSource::Remote, LogChannel::Warning,
                              "[DEBUG] [VorGmLiveTune] : Received QualitySetting from Server. QualitySetting: 4"},
                         Case{R"(,"qualitySetting":3)", 3, LiveTuneSource::Remote, LogChannel::Warning,
                              "[DEBUG] [VorGmLiveTune] : Received QualitySetting from Server. QualitySetting: 3"},
                         Case{"", 5, LiveTuneSource::None, LogChannel::Warning,
                              "[DEBUG] [VorGmLiveTune] : Server did NOT return any QualitySetting"},
                         Case{R"(,"qualitySetting":"high")", 5, LiveTuneSource::None, LogChannel::Error,
                              "[VorGmLiveTune] : Server returned MALFORMED QualitySetting"}}) {
        Restart();
        applied.clear();
        StartGame(Registration(c.extra));
        Run(25, 4.0);
        EXPECT_TRUE(log->Contains(c.channel, c.line)) << c.extra;
        EXPECT_EQ(tune->CurrentQualitySetting(), c.level) << c.extra;
        EXPECT_EQ(applied, std::vector<int>{c.level}) << c.extra;
        EXPECT_EQ(tune->Source(), c.source) << c.extra;
        // The quick tune runs exactly when no level came from the server.
        EXPECT_EQ(Debug("QuickTune is started. Taking sample"), c.source == LiveTuneSource::None) << c.extra;
        // A server level does not complete the tuning.
        EXPECT_FALSE(tune->IsTuningCompleted()) << c.extra;
    }
}

TEST_F(VorGmLiveTuneTest, LiveTuningSwitchedOffOnTheServerOrTheDeviceChangesNothing) {
    // The loop value is also passed as the server's flag. The first pass has the server off and
    // the device at its default; the second has the server on and the device off. Either switch
    // alone is enough to stop the tuning.
    for (const bool offOnTheDevice : {false, true}) {
        Restart();
        applied.clear();
        if (offOnTheDevice) app->Prefs().SetInt("LiveTuneEnabled", 0);
        StartGame(Registration(R"(,"qualitySetting":"4")", /*liveTuneEnabled=*/offOnTheDevice));
        Run(25, 4.0);
        EXPECT_TRUE(applied.empty()) << offOnTheDevice;
        EXPECT_EQ(device->renderWidth, 0);
        // The frame rate target is left alone too: −1 is still there, where applying a level would
        // have written 60.
        EXPECT_EQ(device->targetFrameRate, -1);
        EXPECT_EQ(tune->InitialWidth(), 0);
        EXPECT_FALSE(Debug("QuickTune is started. Taking sample"));
        EXPECT_FALSE(tune->IsLiveTuneEnabled());
    }
    // The device's switch is stored; turned on again, the server's flag decides.
    tune->SetIsLiveTuneEnabled(true);
    EXPECT_EQ(app->Prefs().GetInt("LiveTuneEnabled"), 1);
    // The last pass had the server's flag on, so turning the device's switch back on is enough to
    // enable tuning.
    EXPECT_TRUE(tune->IsLiveTuneEnabled());
}

TEST_F(VorGmLiveTuneTest, SnapshotsSettleOnALevelThatIsStoredAndReportedAsPerformance) {
    StartGame(Registration());
    Run(50, 4.0);  // the quick tune finds 50 fast enough and stays at 10
    ASSERT_EQ(tune->CurrentQualitySetting(), 10);
    // 50 of 60 with nothing before it: better than nothing; round(50 × 9 / 60 + 1) = round(8.5) = 8.
    Snapshot(50);
    // With no earlier snapshot to compare with, the first result counts as an improvement and the
    // level is moved to the estimate.
    EXPECT_TRUE(Debug("Got better"));
    EXPECT_EQ(tune->CurrentQualitySetting(), 8);
    EXPECT_EQ(tune->InitialFps(), 50);
    EXPECT_EQ(device->renderWidth, 1138);  // 16 / 18 of 1280 is 1137.8
    EXPECT_EQ(device->renderHeight, 640);
    EXPECT_FALSE(tune->IsTuningCompleted());
    // The same rate again: nothing changed, so 8 is final.
    Snapshot(50);
    EXPECT_TRUE(Debug("Nothing changed on last try, stay! targetFrameRate:50"));
    EXPECT_TRUE(tune->IsTuningCompleted());
    EXPECT_TRUE(log->Contains(LogChannel::Info,
                              "[VorGmLiveTune] : Best value for Quality Setting is: 8, best FPS available: 50"));
    // This is the value that a later run applies instead of measuring; −1 as the default tells a
    // missing entry from a stored one.
    EXPECT_EQ(app->Prefs().GetInt("qualitySetting", -1), 8);
    // The target follows the best rate reached, so the game stops aiming for 60 on a device that
    // gives 50.
    EXPECT_EQ(device->targetFrameRate, 50);
    EXPECT_EQ(completed, (std::vector<std::tuple<int, int, LiveTuneSource>>{{8, 50, LiveTuneSource::Runtime}}));

    Frames(3);  // the report's first step, the request, its answer
    ASSERT_EQ(PerformanceReports(), 1u);
    const auto& sent = transport->Requests().back().request;
    EXPECT_EQ(sent.url, "https://tracker.test/tracker/performance");
    EXPECT_EQ(sent.timeoutSeconds, 0.0);
    // The registration requests come earlier in the list, so the last index is taken. The list is
    // compared in order, with the initial and final rates both 50 in this run.
    EXPECT_EQ(FieldsOf(transport->Requests().size() - 1), (Fields{{"clientApiVersion", "1.2"},
                                                                  {"secretKey", gm_testing::kSecret},
                                                                  {"gameId", "7"},
                                                                  {"deviceModel", "Fake Device"},
                                                                  {"deviceOs", "Fake OS 1.0"},
                                                                  {"qualitySetting", "8"},
                                                                  {"initialFps", "50"},
                                                                  {"finalFps", "50"}}));
    EXPECT_TRUE(log->Contains(LogChannel::Info, "[VorGmLiveTune] : Performance report is sent!"));
    // Later snapshots are refused.
    tune->ApplyResult();
    EXPECT_TRUE(Debug("Tuning is already completed"));
}

TEST_F(VorGmLiveTuneTest, ARejectedPerformanceReportIsLoggedAndNotSentAgain) {
    performanceStatus = 500;
    // The line break in the answer must appear in the log as the two characters \n, so one report
    // stays one log line.
    performanceBody = "down\nfor maintenance";
    StartGame(Registration());
    Run(50, 4.0);
    Snapshot(50);
    Snapshot(50);
    // Thirty seconds is well beyond the 10 s after which a failed registration is tried again, yet
    // the report is not repeated.
    Run(50, 30.0);
    EXPECT_EQ(PerformanceReports(), 1u);
    EXPECT_TRUE(log->Contains(LogChannel::Error,
                              "[VorGmLiveTune] : Performance report REJECTED! responseCode: 500 "
                              "errorCode: down\\nfor maintenance"));
    EXPECT_FALSE(log->Contains(LogChannel::Info, "[VorGmLiveTune] : Performance report is sent!"));
}

TEST_F(VorGmLiveTuneTest, ASearchThatComesBackToASampledLevelEndsAtTheBestSample) {
    StartGame(Registration());
    Run(50, 4.0);  // level 10 sampled at 50
    // Taken while still at level 10, which already has its sample of 50 from the quick tune. The
    // 40 decides the next step but does not replace that sample.
    Snapshot(40);  // better than nothing: round(40 × 9 / 60 + 1) = 7
    ASSERT_EQ(tune->CurrentQualitySetting(), 7);
    // 20 is the weak-device limit: the target drops to 30 first. Then 20 against 40 before is far worse:
    // halfway between 10 and 7 is round(8.5) = 8.
    Snapshot(20);
    EXPECT_EQ(tune->TargetFps(), 30);
    EXPECT_TRUE(Debug("Gone too bad, try lower value"));
    ASSERT_EQ(tune->CurrentQualitySetting(), 8);
    // A little better, but the estimate round(24 × 9 / 30 + 1) = 8 is no lower: one down is 7, measured
    // before. The search stops at the best measured level, 10 at 50.
    Snapshot(24);
    EXPECT_TRUE(Debug("We are in a loop, choose best sample and continue"));
    // The samples are 10 at 50, 7 at 20 and 8 at 24. The highest rate wins, which here is also the
    // highest level.
    EXPECT_TRUE(Debug("## BEST SAMPLE: QualitySetting: 10, FPS: 50"));
    EXPECT_EQ(tune->CurrentQualitySetting(), 10);
    EXPECT_TRUE(tune->IsTuningCompleted());
    EXPECT_EQ(app->Prefs().GetInt("qualitySetting", -1), 10);
    EXPECT_EQ(completed, (std::vector<std::tuple<int, int, LiveTuneSource>>{{10, 50, LiveTuneSource::Runtime}}));
    // The fallback is really applied, so the scene returns from 16 / 18 to its full width.
    EXPECT_EQ(device->renderWidth, 1280);
}

TEST_F(VorGmLiveTuneTest, GoingBackToASampledLevelEndsTheTuningOnce) {
    StartGame(Registration());
    // The quick tune leaves 50 as the sample for level 10. That is the rate reported at the end,
    // not the 40 measured there afterwards.
    Run(50, 4.0);  // 10 at 50
    Snapshot(40);  // to 7
    ASSERT_EQ(tune->CurrentQualitySetting(), 7);
    // 36 against 40 is a little worse (−0.067 of the target): back to 10, measured before, and stay.
    Snapshot(36);
    EXPECT_TRUE(Debug("Gone a little bad, go back and stay"));
    EXPECT_EQ(tune->CurrentQualitySetting(), 10);
    // Exactly one entry: going back applies a level that has been sampled before, and neither step
    // may complete the tuning a second time.
    EXPECT_EQ(completed, (std::vector<std::tuple<int, int, LiveTuneSource>>{{10, 50, LiveTuneSource::Runtime}}));
    Frames(3);
    EXPECT_EQ(PerformanceReports(), 1u);
}

TEST_F(VorGmLiveTuneTest, AServerLevelWaitsForTwoSnapshotsAndStaysRemoteWhenTheSearchEndsThere) {
    StartGame(Registration(R"(,"qualitySetting":"4")"));
    // One second is enough here, since a server level needs no measurement.
    Run(50, 1.0);
    ASSERT_EQ(tune->CurrentQualitySetting(), 4);
    // Unlike the run after a quick tune, the first snapshot at a server level only becomes the
    // basis for comparison and does not move the level.
    Snapshot(50);
    EXPECT_TRUE(Debug("Config applied but previous snapshot is NOT available. Wait for next capture."));
    EXPECT_FALSE(tune->IsTuningCompleted());
    // The same rate twice ends the search at 4. The source stays Remote because the level never
    // moved away from the server's value.
    Snapshot(50);
    EXPECT_TRUE(log->Contains(LogChannel::Warning, "[VorGmLiveTune] : Sample is ALREADY recorded"));
    EXPECT_EQ(completed, (std::vector<std::tuple<int, int, LiveTuneSource>>{{4, 50, LiveTuneSource::Remote}}));
    EXPECT_EQ(tune->Source(), LiveTuneSource::Remote);
}

TEST_F(VorGmLiveTuneTest, APerformanceReportBeforeRegistrationIsRefused) {
    StartGame(Registration());
    // Called before a single frame has run, so the registration cannot have been answered yet.
    tune->ReportPerformance(5, 20, 30);
    Frames(1);
    EXPECT_TRUE(log->Contains(LogChannel::Error, "[VorGmLiveTune] : VorGm is NOT Initialized yet!"));
    // These frames let the registration go through, which shows that the refused report was
    // dropped and not kept for later.
    Frames(5);
    EXPECT_EQ(PerformanceReports(), 0u);
}

TEST_F(VorGmLiveTuneTest, ApplyingTheCurrentLevelOnlyAppliesItAgain) {
    StartGame(Registration(R"(,"qualitySetting":"4")"));
    Run(50, 1.0);
    // The device values are spoiled by hand, so the checks below can pass only if setting the same
    // level writes them again.
    device->targetFrameRate = -1;
    device->vSyncCount = 1;
    applied.clear();
    tune->SetQualitySetting(4);
    EXPECT_EQ(applied, std::vector<int>{4});
    EXPECT_EQ(device->targetFrameRate, 60);
    EXPECT_EQ(device->vSyncCount, 0);
    // A level below the range is raised to the lowest one, 1, rather than refused.
    tune->SetQualitySetting(-3);
    EXPECT_EQ(tune->CurrentQualitySetting(), 1);
    EXPECT_TRUE(Debug("Set QualitySetting: 1"));
}

}  // namespace
