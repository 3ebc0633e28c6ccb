/*
 * Plays whole sessions of level progress against a scripted server and checks the JSON batches
 * that go out. A test starts and stops levels, lets simulated time pass with Frames or Seconds,
 * and then reads the requests from `taken` or To(). A finished step leaves the unfinished set and
 * stays in the store until the server has answered for it, and Relaunch restarts the process over
 * that same store. Tests that loop over fresh sessions empty the store first, since otherwise the
 * game-start step would not be sent again.
 */
#include "gm/vor_gm_player_progress.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/json.hpp"
#include "reporting_fixture.hpp"

namespace {

using gm_testing::Fields;
using VantorGM::VorGmPlayerProgress;

class VorGmPlayerProgressTest : public gm_testing::ReportingTest {
public:
    // The progress arrays the tracker took (answered 200 with code 0), in order.
    std::vector<engine::Json> taken;

    void SetUp() override {
        ReportingTest::SetUp();
        Accept();
    }
    // `taken` grows when the rule runs, not when the delayed answer arrives, so a batch still in
    // flight is already counted. Calling this again replaces the rule, which is how a test changes
    // the server's behaviour halfway.
    void Accept(double delay = 0.0) {
        rules["updatePlayerProgress"] = [this, delay](const Fields& fields) {
            taken.push_back(ProgressOf(fields));
            return Answer::Reply(200, kOk, delay);
        };
    }
    void Answer_(long status, std::string body) {
        rules["updatePlayerProgress"] = [=](const Fields&) { return Answer::Reply(status, body); };
    }
    // Only the construction matters: the client object dies with this call, and later steps go
    // through Progress(). It is separate from Start so that a test can record progress before
    // registration.
    void Build(bool persistent = false) {
        const VantorGM::VorGm client{VantorGM::VorGmGameSettings("", false, false, persistent)};
        (void)client;
    }
    void Start() {
        config = std::make_shared<VantorGM::VorGmConfig>(7, gm_testing::kSecret);
        VantorGM::VorGm::Initialize(config);
        Frames(3);
    }
    // Tests compare dumped text, so the field order here has to match the order in which a batch
    // is serialized. The doubled braces are fmt escapes for literal ones.
    static std::string Record(const char* name, int count, int seconds, int status) {
        return fmt::format(R"({{"stepName":"{}","stepCount":{},"stepDuration":{},"status":{}}})", name, count, seconds,
                           status);
    }
};

TEST_F(VorGmPlayerProgressTest, FirstLevelWonOnTheFirstRunSendsGameStartThenTheLevel) {
    Register();
    Progress().StartProgress();
    Seconds(42);
    // A single argument is the status, 1 for a win; the two-argument form takes the level first.
    Progress().StopProgress(1);
    Frames(3);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].dump(), "[" + Record("GameStart", 1, 0, 1) + "]");
    EXPECT_EQ(taken[1].dump(), "[" + Record("L001", 1, 42, 1) + "]");
    EXPECT_EQ(gm_testing::Field(To("updatePlayerProgress")[1], "playerId"), "123456789012");
    EXPECT_EQ(VorGmPlayerProgress::StoredLevel(), 2);
    EXPECT_EQ(store->GetInt(VorGmPlayerProgress::GameStartKey, 0), 1);
    EXPECT_FALSE(store->HasKey(VorGmPlayerProgress::PlayerProgressKey));
    // The game-start step is closed once per installation.
    Relaunch();
    Register();
    Progress().StartProgress();
    Frames(3);
    EXPECT_EQ(taken.size(), 2u);
    // After the win the stored level is 2, so a start without a level opens L002. It is open but
    // not finished, which is why no third batch was sent.
    EXPECT_TRUE(Progress().NonFinalized().ContainsKey("L002"));
}

TEST_F(VorGmPlayerProgressTest, StepsFinishedBeforeRegistrationAreMergedByNameAndResult) {
    Build();
    for (const int status : {0, 0, 1}) {
        Progress().StartProgress(3);
        Seconds(2);
        Progress().StopProgress(3, status);
        Frames(2);
    }
    EXPECT_TRUE(LogHas("VorGm is NOT Initialized yet!"));
    EXPECT_TRUE(taken.empty());
    // Level 3 was won, yet the stored level goes from 1 to 2: the win advances it by one instead
    // of jumping past the level played.
    EXPECT_EQ(VorGmPlayerProgress::StoredLevel(), 2) << "only the win advances the level";
    Start();
    ASSERT_EQ(taken.size(), 1u);
    // Runs are merged when both name and status agree: two failures of 2 seconds become count 2
    // and duration 4, while the win stays apart with count 1 and duration 2.
    EXPECT_EQ(taken[0].dump(),
              "[" + Record("GameStart", 1, 0, 1) + "," + Record("L003", 2, 4, 0) + "," + Record("L003", 1, 2, 1) + "]");
    Frames(2);
    EXPECT_FALSE(store->HasKey(VorGmPlayerProgress::PlayerProgressKey));
}

TEST_F(VorGmPlayerProgressTest, TheStopStatusDecidesWhatIsSentAndWhetherTheLevelAdvances) {
    struct Case {
        int status;
        int sent;
        int level;
    };
    // Status 2 mixes the other two: it is sent as 0, like a failure, yet moves the stored level
    // from 1 to 2, like a win.
    for (const Case c : {Case{0, 0, 1}, Case{1, 1, 2}, Case{2, 0, 2}}) {
        SCOPED_TRACE(c.status);
        store->DeleteAll();
        taken.clear();
        Relaunch();
        Register();
        Progress().StartProgress();
        Progress().StopProgress(c.status);
        Frames(6);
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[1][0]["status"], c.sent);
        EXPECT_EQ(VorGmPlayerProgress::StoredLevel(), c.level);
    }
}

TEST_F(VorGmPlayerProgressTest, BadArgumentsRecordNothing) {
    Register();
    Progress().StartProgress(0);
    EXPECT_TRUE(LogHas("Level can NOT be lower than 1!"));
    Progress().StopProgress(1, 3);
    EXPECT_TRUE(
        LogHas("Stop progress could not be initiated. Please send one of the following options as status "
               "parameter:\n- 0: Player failed the level."));
    Progress().StopProgress(4, 1);
    EXPECT_EQ(LinesWith("Player progress with key L004 does NOT exist!"), 2u);
    Progress().StartProgress(5);
    Progress().StartProgress(5);
    EXPECT_TRUE(LogHas("Same progress with key: L005is ALREADY being tracked!"));
    Frames(3);
    EXPECT_EQ(taken.size(), 1u) << "only the game start";
    EXPECT_EQ(VorGmPlayerProgress::StoredLevel(), 1);
}

TEST_F(VorGmPlayerProgressTest, ALevelFinishedDuringASendGoesInTheNextBatchOneFixedStepLater) {
    Register();
    Frames(3);
    Accept(0.5);
    Progress().StartProgress(1);  // sends the game start
    Frames(2);
    Progress().StopProgress(1, 1);  // finished while the game start is in flight
    Progress().StartProgress(2);
    Progress().StopProgress(2, 0);
    // Waiting() leaves out the batch in flight, but the store includes it, so the stored list
    // below has three keys. Each key is the step name followed by its status: L001 with status 1
    // gives L0011.
    EXPECT_EQ(Progress().Waiting().size(), 2u);
    // Stored meanwhile: a process killed now still has all three.
    auto stored = engine::ParseJson(Stored(VorGmPlayerProgress::PlayerProgressKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["m_keys"].dump(), R"(["GameStart1","L0011","L0020"])");
    Accept();
    Seconds(0.6);
    ASSERT_EQ(To("updatePlayerProgress").size(), 2u);
    EXPECT_EQ(ProgressOf(To("updatePlayerProgress")[1]).dump(),
              "[" + Record("L001", 1, 0, 1) + "," + Record("L002", 1, 0, 0) + "]");
    Frames(2);
    EXPECT_FALSE(store->HasKey(VorGmPlayerProgress::PlayerProgressKey));
}

TEST_F(VorGmPlayerProgressTest, AnswersWithoutAUsableCodeAreResentAndOthersCountAsDelivered) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool resent;
    };
    // A readable ServerReturnCode other than -1 is what counts as delivery, not the HTTP status:
    // code 3 under a 500 is not resent, while a 200 without a code is.
    for (const Case c :
         {Case{"code -1", 200, R"({"ServerReturnCode":-1})", true}, Case{"no code", 200, R"({"ok":true})", true},
          Case{"unreadable", 502, "<html>", true}, Case{"other code", 500, R"({"ServerReturnCode":3})", false}}) {
        SCOPED_TRACE(c.name);
        store->DeleteAll();
        received.clear();
        Relaunch();
        Register();
        Answer_(c.status, c.body);
        Progress().StartProgress();  // the game start goes out
        Frames(3);
        ASSERT_EQ(To("updatePlayerProgress").size(), 1u);
        Seconds(10.2);
        EXPECT_EQ(To("updatePlayerProgress").size(), c.resent ? 2u : 1u);
        EXPECT_EQ(store->HasKey(VorGmPlayerProgress::PlayerProgressKey), c.resent);
        if (c.status != 200) {
            EXPECT_TRUE(LogHas("UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(c.status)));
        }
    }
}

TEST_F(VorGmPlayerProgressTest, ARejectedBatchIsRetriedEveryTenSecondsAndSurvivesARestart) {
    Register();
    Answer_(200, R"({"ServerReturnCode":-1})");
    Progress().StartProgress();
    Seconds(5);
    Progress().StopProgress(1);
    Seconds(25);
    EXPECT_EQ(To("updatePlayerProgress").size(), 4u) << "the two sends and two retries";
    Relaunch();
    Accept();
    Register();
    Frames(3);
    ASSERT_EQ(taken.size(), 1u);
    // The game start and the level stayed in the store with their figures, so the new process
    // sends both in one batch, the level still with its 5 seconds.
    EXPECT_EQ(taken[0].dump(), "[" + Record("GameStart", 1, 0, 1) + "," + Record("L001", 1, 5, 1) + "]");
    Seconds(20);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_FALSE(store->HasKey(VorGmPlayerProgress::PlayerProgressKey));
}

TEST_F(VorGmPlayerProgressTest, ABatchInFlightWhenTheProcessDiesReachesTheTrackerOnceAfterTheRestart) {
    Register();
    Frames(3);
    // This rule does not add to `taken`, so whatever is found there later was sent after the
    // restart.
    rules["updatePlayerProgress"] = [](const Fields&) {
        Answer a;
        a.never = true;
        return a;
    };
    Progress().StartProgress(1);
    Seconds(7);
    Progress().StopProgress(1, 1);  // waits behind the game start, which never gets an answer
    Frames(3);
    ASSERT_EQ(To("updatePlayerProgress").size(), 1u);
    auto stored = engine::ParseJson(Stored(VorGmPlayerProgress::PlayerProgressKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["m_keys"].dump(), R"(["GameStart1","L0011"])");
    Relaunch();  // killed with a batch in flight
    Accept();
    Register();
    Frames(3);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].dump(), "[" + Record("GameStart", 1, 0, 1) + "," + Record("L001", 1, 7, 1) + "]");
    Seconds(30);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(VorGmPlayerProgressTest, ProgressTrackingSwitchedOffOnTheServerDiscardsEverythingPending) {
    rules["initialize"] = [](const Fields&) {
        return Answer::Reply(200, R"({"ServerReturnCode":0,"playerId":5,"gameSettings":"{}"})");
    };
    // The two arrays run in parallel, one value per key. Written before Register, the entry stands
    // for a win left over from an earlier session, which has to be dropped instead of sent.
    store->SetString(VorGmPlayerProgress::PlayerProgressKey,
                     R"({"m_keys":["L0011"],"m_values":[)" + Record("L001", 1, 3, 1) + "]}");
    Register();
    Frames(3);
    EXPECT_TRUE(LogHas("Player Progress is disabled in GM. Please enable it."));
    EXPECT_TRUE(To("updatePlayerProgress").empty());
    EXPECT_FALSE(store->HasKey(VorGmPlayerProgress::PlayerProgressKey));
    EXPECT_EQ(Progress().NonFinalized().Count(), 0u);
}

TEST_F(VorGmPlayerProgressTest, PersistentModeKeepsAnUnfinishedLevelsTimeAcrossARestart) {
    Build(true);
    Start();
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    Progress().StartProgress(1);
    Seconds(5);
    // Pausing writes the open step to the store. The process then ends while still paused, so the
    // 5 seconds have to come from that stored copy.
    Pause(true);
    Seconds(50);  // in the background: not counted
    auto stored = engine::ParseJson(Stored(VorGmPlayerProgress::NonFinalizedPlayerProgressKey));
    ASSERT_TRUE(stored);
    // A step that is still open has count 0 and status 0; only its time is worth keeping.
    EXPECT_EQ((*stored)["m_values"][0].dump(), Record("L001", 0, 5, 0));
    Relaunch();
    Build(true);
    Start();
    Progress().StartProgress(1);
    Seconds(3);
    Progress().StopProgress(1, 1);
    Frames(3);
    ASSERT_FALSE(taken.empty());
    // The 8 seconds are 5 from before the restart plus 3 after it, and the run counts once
    // although it spans two processes.
    EXPECT_EQ(taken.back().dump(), "[" + Record("L001", 1, 8, 1) + "]");
}

TEST_F(VorGmPlayerProgressTest, AFinishedLevelLeavesTheStoredUnfinishedSteps) {
    Build(true);
    VantorGM::VorGmControllerBase::SetIsInitialized(true);
    Progress().StartProgress(1);
    Seconds(3);
    Pause(true);
    Pause(false);
    Progress().StopProgress(1, 1);  // not registered: the batch waits in the store
    auto stored = engine::ParseJson(Stored(VorGmPlayerProgress::NonFinalizedPlayerProgressKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["m_keys"].dump(), "[]") << "a restart would count the level twice";
    Relaunch();
    Build(true);
    EXPECT_FALSE(Progress().NonFinalized().ContainsKey("L001"));
    EXPECT_TRUE(Progress().Finalized().ContainsKey("L0011"));
}

}  // namespace
