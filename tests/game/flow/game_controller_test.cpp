/*
 * Follows the game from start-up through won and lost levels to the stored player data.
 * LevelAssetFor is checked on a bare controller; the rest runs in SessionTest, where Ready lets
 * start-up finish, UntilPlaying waits for a level and PlayLevel carries one through to its result.
 * The order of loaded levels, the timed reports and the preference store then show what the game
 * did. Tests that change the level list do so before the next load, which is when it is read.
 */
#include "game/flow/game_controller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/preferences.hpp"
#include "engine/time.hpp"
#include "session_fixture.hpp"

namespace {

using flow_testing::SessionTest;
using Hushvale::GameController;
using Hushvale::InGameController;

// The index is (level - 1) mod 3: level 8 gives 7 mod 3 = 1, Garden. Negative levels can still
// land on index 0, but a negative index yields an empty name.
TEST(InGameControllerTest, LevelRotationFollowsThePlayerLevel) {
    InGameController controller;
    controller._levelList = {"Cozy", "Garden", "Neon"};
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "Levels/Level_Cozy"},
        {2, "Levels/Level_Garden"},
        {3, "Levels/Level_Neon"},
        {4, "Levels/Level_Cozy"},
        {7, "Levels/Level_Cozy"},
        {8, "Levels/Level_Garden"},
        {0, ""},                    // (0 - 1) mod 3 is -1 with truncating division: out of range
        {-1, ""},                   // (-2) mod 3 is -2
        {-5, "Levels/Level_Cozy"},  // (-6) mod 3 is 0
    };
    for (const auto& [level, asset] : cases) EXPECT_EQ(controller.LevelAssetFor(level), asset) << level;
    // An empty list needs its own answer before the modulus, because a remainder by zero is
    // undefined.
    controller._levelList.clear();
    EXPECT_EQ(controller.LevelAssetFor(1), "");
}

TEST_F(SessionTest, StartUpWaitsForTheManagementClientThenLoadsTheFirstLevelBehindTheFade) {
    int raised = 0;
    GameController::Initialized.Subscribe([&](bool) { ++raised; });
    // Twenty frames pass without Ready, so the loading panel has to stay and no level may be
    // loaded.
    Frames(20);
    EXPECT_TRUE(Showing("LoadingPanel"));
    EXPECT_FALSE(game->IsInitialized());
    EXPECT_TRUE(loaded.empty());

    Ready();
    EXPECT_TRUE(game->IsInitialized());
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(fade->Owner().ActiveSelf());
    // The level is created only once the screen is covered.
    FramesUntil([&] { return !loaded.empty(); });
    EXPECT_FLOAT_EQ(fade->Image()->color.a, 1.0f);
    EXPECT_EQ(loaded, std::vector<std::string>{"Level_A"});
    EXPECT_EQ(Running(), std::vector<std::string>{"L001"});
    UntilPlaying();
    EXPECT_TRUE(Showing("InGamePanel"));
}

TEST_F(SessionTest, WinsAdvanceTheRotationAndAFailedLevelIsPlayedAgain) {
    player().SetPlayerLevel(1);
    Ready();
    std::vector<int> coins;
    coins.push_back(PlayLevel(true));   // A, won
    coins.push_back(PlayLevel(false));  // B, lost: B again
    coins.push_back(PlayLevel(true));   // B, won
    coins.push_back(PlayLevel(true));   // C
    UntilPlaying();                     // A again: three names wrap round
    EXPECT_EQ(loaded, (std::vector<std::string>{"Level_A", "Level_B", "Level_B", "Level_C", "Level_A"}));
    // Each level start is timed and each end reported with its result.
    auto finished = Finished();
    // Sorted so that the comparison does not depend on the order of the reports. The last digit is
    // the result: L0020 is level 2 lost, L0021 the same level won.
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<std::string>{"GameStart1", "L0011", "L0020", "L0021", "L0031"}));
    // The report follows the player level, not the asset: Level_A is on screen again, yet it runs
    // as L004.
    EXPECT_EQ(Running(), std::vector<std::string>{"L004"});
    EXPECT_EQ(player().PlayerLevel(), 4);
    // The lost run is in this list too, and its amount lies in the same range of 100 to 199.
    for (int c : coins) {
        EXPECT_GE(c, 100);
        EXPECT_LT(c, 200);
    }
}

// Losing counts as finishing here, so the flag is set after the first defeat and the two wins that
// follow report nothing more.
TEST_F(SessionTest, TheFirstFinishedLevelIsReportedOnceEvenWhenLost) {
    Ready();
    PlayLevel(false);
    EXPECT_EQ(firstLevelReports, 1);
    EXPECT_TRUE(player().FirstLevelCompleted());
    PlayLevel(true);
    PlayLevel(true);
    EXPECT_EQ(firstLevelReports, 1);
}

TEST_F(SessionTest, TheEndWaitsOneSecondOfGameTimeAndDisposesTheLevel) {
    Ready();
    UntilPlaying();
    auto* first = level();
    // The reference turns false once the object is destroyed, which lets the last line check the
    // level is gone without touching freed memory.
    engine::Ref<engine::SceneObject> root(&first->Owner());
    std::vector<bool> ended;
    InGameController::LevelEnded.Subscribe([&](bool success) { ended.push_back(success); });
    first->Finish(true);
    Frames(2);
    EXPECT_EQ(ended, std::vector<bool>{true});  // at once, before the game-over panel
    EXPECT_FALSE(Showing("GameOverPanel"));
    engine::Time::SetTimeScale(0.0f);  // game time stops: the end waits
    Frames(100);
    EXPECT_FALSE(Showing("GameOverPanel"));
    engine::Time::SetTimeScale(1.0f);
    FramesUntil([&] { return Showing("GameOverPanel"); });
    EXPECT_TRUE(log->Contains(engine::LogChannel::Info, "GameoverPanel"));
    // A second completion of the same level is no longer heard.
    first->Finish(true);
    Frames(80);
    EXPECT_EQ(log->Count(engine::LogChannel::Info, "GameoverPanel"), 1u);
    EXPECT_EQ(ended.size(), 1u);
    gameOver->last->OnCompleted();
    // Leaving the game-over screen disposes the level at once and only once; its scene object
    // disappears by the next frame.
    EXPECT_EQ(first->disposed, 1);
    Frames(1);
    EXPECT_FALSE(root);
}

// A level that cannot be built leaves the rotation like one that cannot be read; with none left the
// game says so instead of waiting behind the fade.
TEST_F(SessionTest, ALevelThatCannotBeBuiltIsLeftOutAndWithNoneLeftTheGameSaysSo) {
    // The asset is registered, so it is found, but its factory yields null. The cast gives the
    // lambda a SceneObject pointer as its return type.
    app->Assets().Register("Levels/Level_Broken", [](engine::Scene&, engine::SceneObject*) {
        engine::Log::Error("Level asset broken.json: objects must be a list");
        return static_cast<engine::SceneObject*>(nullptr);
    });
    int noLevel = 0;
    InGameController::NoLevelToPlay.Subscribe([&] { ++noLevel; });
    // Looks for a fragment within the error lines, so the rest of each message may vary.
    auto logged = [&](const std::string& part) {
        const auto& lines = log->Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const engine::CapturedLine& line) {
            return line.channel == engine::LogChannel::Error && line.text.find(part) != std::string::npos;
        });
    };
    inGame->_levelList = {"Broken", "A", "B"};
    Ready();
    UntilPlaying();
    EXPECT_EQ(loaded, std::vector<std::string>{"Level_A"});
    EXPECT_EQ(inGame->Levels(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(logged("Level Broken cannot be built"));
    // With Broken removed, two names remain: level 1 took index 0, A, and level 2 takes 1 mod 2 =
    // 1, B.
    PlayLevel(true);
    UntilPlaying();
    EXPECT_EQ(loaded.back(), "Level_B");
    EXPECT_EQ(noLevel, 0);

    // Swapped in while B is being played; the running level is unaffected, and the next load finds
    // nothing else to choose.
    inGame->_levelList = {"Broken"};
    PlayLevel(true);
    FramesUntil([&] { return noLevel > 0; }, 200);
    EXPECT_EQ(noLevel, 1);
    EXPECT_TRUE(inGame->Levels().empty());
    EXPECT_TRUE(logged("No level can be built"));
}

// The outcome of a level is stored the moment it completes, before confetti or any screen shows it: the
// game-over screen and the end of the game only present it.
TEST_F(SessionTest, TheLevelsOutcomeIsStoredTheMomentItCompletes) {
    Ready();
    UntilPlaying();
    engine::PreferenceStore& prefs = engine::Prefs();
    const int coins = player().CurrencyAmount();
    // No frame runs between this call and the reads below, so the level, the coins and the report
    // must all be written inside Finish.
    level()->Finish(true, 2.0f);
    EXPECT_EQ(prefs.GetInt("PlayerLevel", 0), 2);
    EXPECT_EQ(prefs.GetInt("gmProgressLevel", 0), 2);
    // The grant is taken from the store and compared with what the panel shows later, so a second
    // random draw for the screen would be noticed.
    const int granted = prefs.GetInt("CurrencyAmount", 0) - coins;
    EXPECT_GE(granted, 100);
    EXPECT_LT(granted, 200);
    EXPECT_EQ(Finished(), (std::vector<std::string>{"GameStart1", "L0011"}));
    FramesUntil([&] { return Showing("GameOverPanel") && gameOver->last; }, 400);
    ASSERT_TRUE(gameOver->last);
    EXPECT_EQ(gameOver->last->EarnedCoin, granted);
    EXPECT_EQ(gameOver->last->GrantedCoin, granted);
    EXPECT_EQ(gameOver->last->Level, 1) << "the level that was played";
    // Closing the panel must not count the win or pay the coins a second time.
    gameOver->last->OnCompleted();
    EXPECT_EQ(prefs.GetInt("PlayerLevel", 0), 2) << "counted once";
    EXPECT_EQ(prefs.GetInt("CurrencyAmount", 0), coins + granted);
}

TEST_F(SessionTest, DoAfterInitializedRunsAtOnceWhenReadyOtherwiseOnceOnReadiness) {
    int before = 0;
    game->DoAfterInitialized([&] { ++before; });
    EXPECT_EQ(before, 0);
    GameController::Initialized.Raise(false);  // a raise while not ready runs nothing
    EXPECT_EQ(before, 0);
    Ready();
    EXPECT_EQ(before, 1);
    // The waiting callback was used up by the first readiness, so a repeated raise does not run it
    // again.
    GameController::Initialized.Raise(true);
    EXPECT_EQ(before, 1);

    int after = 0;
    game->DoAfterInitialized([&] { ++after; });
    EXPECT_EQ(after, 1);

    int raises = 0;
    GameController::Initialized.Subscribe([&](bool) { ++raises; });
    // Setting the value it already has raises no event.
    game->SetIsInitialized(true);
    EXPECT_EQ(raises, 0);
}

TEST_F(SessionTest, PauseAndQuitWriteThePlayerData) {
    // Ready is not called in this test, so the writes do not depend on start-up having finished.
    Frames(1);
    player().SetCurrencyAmount(321);
    // Pause(false) is a resume and writes nothing; the new amount is still only in memory.
    app->Pause(false);
    EXPECT_NE(app->Prefs().GetInt("CurrencyAmount", 0), 321);
    app->Pause(true);
    EXPECT_EQ(app->Prefs().GetInt("CurrencyAmount", 0), 321);
    player().SetCurrencyAmount(5);
    app->Quit();
    EXPECT_EQ(app->Prefs().GetInt("CurrencyAmount", 0), 5);
}

}  // namespace
