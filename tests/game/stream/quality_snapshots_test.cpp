#include "game/stream/quality_snapshots.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/preferences.hpp"
#include "engine/ui.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "gm/gm_fixture.hpp"
#include "gm/vor_gm.hpp"
#include "gm/vor_gm_live_tune.hpp"

namespace {

using Hushvale::TriggerButtonsController;

class QualitySnapshotsTest : public gm_testing::GmTest {
public:
    void Register() {
        transport->SetResponder([](const engine::HttpRequest& r) {
            if (r.url.ends_with("/performance")) return Answer::Reply(200, R"({"ServerReturnCode":0})");
            return Answer::Reply(200,
                                 R"({"ServerReturnCode":0,"playerId":11,"gameSettings":"{\"liveTuneEnabled\":true}"})");
        });
        StartClient();
        tune = VantorGM::VorGm::LiveTune();
        ASSERT_NE(tune, nullptr);
        Seconds(3);  // registered, and the quick tune at start measured a fast enough device
        ASSERT_EQ(tune->CurrentQualitySetting(), 10);
    }
    // A performance begins, then the seconds it takes.
    void Perform(double seconds) {
        TriggerButtonsController::TriggerButtonPressed.Raise(nullptr);
        Seconds(seconds);
    }
    std::size_t PerformanceReports() const {
        std::size_t n = 0;
        for (const auto& sent : transport->Requests()) n += sent.request.url.ends_with("/performance") ? 1 : 0;
        return n;
    }

    VantorGM::VorGmLiveTune* tune = nullptr;
};

TEST_F(QualitySnapshotsTest, PerformancesInFrontOfTheOpenStreamTuneTheLevelUntilItIsStoredAndReported) {
    auto* fadeObject = engine::CreateObject("Crossfade");
    fadeObject->AddComponent<engine::Image>();
    fadeObject->AddComponent<Hushvale::CrossfadeBehaviour>();
    engine::CreateObject("QualitySnapshots")->AddComponent<Hushvale::QualitySnapshots>();
    Register();

    // Behind the fade the frame is not the game's: nothing is measured.
    fadeObject->SetActive(true);
    Perform(3);
    EXPECT_FALSE(LogHas("Taking Snapshot"));
    fadeObject->SetActive(false);

    // At 50 frames a second against 60 the first snapshot moves the level; the next, unchanged, ends it.
    Perform(3);
    EXPECT_FALSE(tune->IsTuningCompleted());
    EXPECT_EQ(tune->CurrentQualitySetting(), 8);
    Perform(3);
    ASSERT_TRUE(tune->IsTuningCompleted());
    EXPECT_EQ(engine::Prefs().GetInt("qualitySetting", -1), 8);
    EXPECT_EQ(PerformanceReports(), 1u);
    Perform(3);
    EXPECT_EQ(PerformanceReports(), 1u) << "a finished tuning measures no more";
}

}  // namespace
