// The game-over panel in both layouts, driven through its buttons in engine time.
#include "game/screens/game_over_panel.hpp"

#include <gtest/gtest.h>

#include <set>

#include "game/screens/screens_layout.hpp"
#include "screens_fixture.hpp"

namespace {

using Hushvale::GameOverPanel;
using Hushvale::GameOverPanelParams;
using screens_testing::ScreensTest;
namespace Scripts = Trialkit::VantorFakeLeaderboard::Scripts;

// Holds the result callback until the test decides whether the video was watched.
class FakeRewardedVideo : public Hushvale::IRewardedVideoService {
public:
    void ShowRewardedVideo(std::function<void(bool)> onResult) override {
        ++shown;
        // Nothing is granted or refused until the test calls this, which leaves time to look at
        // the panel while the video is running.
        pending = std::move(onResult);
    }
    std::function<void(bool)> pending;
    int shown = 0;
};

class GameOverPanelTest : public ScreensTest {
public:
    // With ads the claim goes through a video and the gauge's multiplier; without the table the
    // emoji takes the leaderboard's place. The object stays inactive until OpenPanel, so the
    // layout is complete before the panel first runs.
    GameOverPanel* MakePanel(bool ads, bool table = true) {
        auto* o = engine::CreateObject("GameOverPanel", canvas);
        o->AddComponent<engine::RectTransform>()->Stretch();
        o->SetActive(false);
        auto* view = o->AddComponent<GameOverPanel>();
        Scripts::LeaderboardContent content;
        content.leagues = {{"BRONZE", 30, 3, 3}, {"SILVER", 60, 4, 4}};
        content.names = Scripts::LeaderboardDatabase::names;
        Hushvale::ScreensLayout::BuildGameOverPanel(view, content, ads, table);
        // Distinct multipliers, left to right.
        for (std::size_t i = 0; i < view->_multiplierFields.size(); ++i)
            view->_multiplierFields[i].MultiplierValue = static_cast<int>(i) + 2;
        return view;
    }
    std::shared_ptr<GameOverPanelParams> Params(int coins) {
        // Counts completions in the fixture, so a test sees a callback that comes twice as well as
        // one that never comes.
        return std::make_shared<GameOverPanelParams>(true, coins, [this] { ++completed; });
    }
    // Until the claim button can be pressed (banner, league animation, growing).
    void UntilInteractive(GameOverPanel* view) {
        // SecondsUntil gives a negative number when the condition is not met in time, so this
        // comparison is the check for a timeout.
        ASSERT_GE(SecondsUntil([view] { return view->ClaimButton()->IsInteractable(); }), 0.0);
    }
    int completed = 0;
};

TEST_F(GameOverPanelTest, AnEarnedCoinOfMinusOneBecomesAWholeTenBetweenOneThousandAndNineteenNinety) {
    auto* view = MakePanel(false);
    std::set<int> seen;
    // There are 100 possible amounts, 1000 to 1990 in tens, so 25 openings that all gave the same
    // one would mean that nothing is drawn at random.
    for (int i = 0; i < 25; ++i) {
        view->OpenPanel(Params(-1));
        // The drawn amount is written back into the parameters, so the text and a later claim use
        // the same number.
        const int coins = view->Params()->EarnedCoin;
        EXPECT_EQ(coins % 10, 0) << coins;
        EXPECT_GE(coins, 1000);
        EXPECT_LE(coins, 1990);
        EXPECT_EQ(view->EarnedAmountText()->text, "+" + std::to_string(coins));
        seen.insert(coins);
        view->ClosePanel();
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(GameOverPanelTest, ParametersOfAnotherKindAreLoggedAndThePanelStaysShut) {
    // The message is logged at debug level, so debug mode has to be on for the log to hold it.
    VantorUtilities::VorLog::SetDebugModeOn(true);
    auto* view = MakePanel(false);
    // The name is the right one and only the type is wrong, so the refusal must come from the
    // check of the type.
    view->OpenPanel(std::make_shared<VantorNavigation::PanelParams>("GameOverPanel"));
    EXPECT_TRUE(log->ContainsText("[DEBUG] [GameOverPanel] : Panel params required for opening the GameOverPanel."));
    EXPECT_FALSE(view->Owner().ActiveSelf());
}

TEST_F(GameOverPanelTest, ClaimAddsTheCoinsOnceAtTheFirstCoinAndCompletesASecondAfterTheLast) {
    data().SetCurrencyAmount(100);
    data().SetPlayerLevel(3);
    auto* view = MakePanel(false);
    view->OpenPanel(Params(150));
    EXPECT_EQ(view->_levelCompleteMessage->text, "LEVEL 3\nCOMPLETED!");
    // A press during the opening must not start a claim, so the button stays blocked until
    // everything has grown in.
    EXPECT_FALSE(view->ClaimButton()->IsInteractable());  // blocked while the banner drops
    UntilInteractive(view);

    view->ClaimButton()->onClick.Raise();
    view->ClaimButton()->onClick.Raise();  // a second press of the same claim grants nothing more
    const double granted = SecondsUntil([this] { return data().CurrencyAmount() != 100; });
    // The balance changes when the first coin lands, 1.75 s after the press, and not at the press
    // itself.
    EXPECT_NEAR(granted, 1.75, 0.05);
    EXPECT_EQ(data().CurrencyAmount(), 250);
    // The shown amount and the balance are separate: the text has counted down to zero before the
    // balance goes from 100 to 250.
    EXPECT_EQ(view->EarnedAmountText()->text, "0");  // the count-down (1 s) is over
    EXPECT_EQ(completed, 0);
    // Measured from the grant, not from the press, since the time up to the grant was already used
    // above.
    const double done = SecondsUntil([this] { return completed > 0; });
    // The last of the eight coins lands 7 × 0.05 s after the first; completion follows 1 s later.
    EXPECT_NEAR(done, 0.35 + 1.0, 0.05);
    // Another 4 s, in which a second claim or a second completion would show up.
    Frames(200);
    EXPECT_EQ(data().CurrencyAmount(), 250);
    EXPECT_EQ(completed, 1);
}

TEST_F(GameOverPanelTest, TheGaugePicksTheFirstFieldRightOfItAndTheLastOnePastTheEnd) {
    auto* view = MakePanel(true);
    view->OpenPanel(Params(100));
    UntilInteractive(view);
    auto* gauge = view->_uiGroupWithAd.MultiplierGauge.Get();
    std::set<int> seen;
    for (int i = 0; i < 120; ++i) {
        app->Tick(0.01);
        const float x = gauge->anchoredPosition.x;  // fields centred at -200, -100, 0, 100, 200
        // The comparisons are strict, so a gauge exactly on a field's centre already counts for
        // the next one. At -150 the first centre to its right is -100, so the multiplier is 3 and
        // the amount 300; from 100 onwards it is always the last field.
        const int expected = x < -200 ? 2 : x < -100 ? 3 : x < 0 ? 4 : x < 100 ? 5 : 6;
        ASSERT_EQ(view->ResultEarnedAmount(), expected * 100) << "gauge at " << x;
        seen.insert(expected);
    }
    // 120 steps of 0.01 s are enough for the gauge to pass over all five fields, so no branch
    // above is left untested.
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(view->_multiplierFields[2].FieldText->text, "x4");
}

TEST_F(GameOverPanelTest, RejectGrantsThePlainAmountWhateverTheGaugeShows) {
    data().SetCurrencyAmount(0);
    auto* view = MakePanel(true);
    view->OpenPanel(Params(100));
    UntilInteractive(view);
    // Waits for a multiplier of at least 4, so that an amount wrongly taken from the gauge would
    // be 400 or more and easy to tell from the plain 100.
    ASSERT_GE(SecondsUntil([view] { return view->ResultEarnedAmount() >= 400; }), 0.0);
    view->_rejectButton->onClick.Raise();
    Frames(200);
    EXPECT_EQ(data().CurrencyAmount(), 100);
    EXPECT_EQ(completed, 1);
}

TEST_F(GameOverPanelTest, AWatchedVideoGrantsTheAmountTheGaugeShowedAtTheClaim) {
    data().SetCurrencyAmount(0);
    auto* view = MakePanel(true);
    auto video = std::make_shared<FakeRewardedVideo>();
    view->RewardedVideoService = video;
    view->OpenPanel(Params(100));
    UntilInteractive(view);
    // Waits for the field worth 5, since the amount must be the one shown at the press.
    ASSERT_GE(SecondsUntil([view] { return view->ResultEarnedAmount() == 500; }), 0.0);
    view->ClaimButton()->onClick.Raise();
    ASSERT_EQ(video->shown, 1);
    // A gauge still moving would have left the field in this second, and the amount would no
    // longer be 500.
    Frames(50);  // the video plays; the gauge is stopped
    EXPECT_EQ(view->ResultEarnedAmount(), 500);
    // Reports the video as watched; only now may the coins start.
    video->pending(true);
    Frames(200);
    EXPECT_EQ(data().CurrencyAmount(), 500);
    EXPECT_EQ(completed, 1);
}

TEST_F(GameOverPanelTest, ASecondOpeningReusesThePanelWithoutDuplicateBindings) {
    data().SetCurrencyAmount(0);
    auto* view = MakePanel(false);
    view->OpenPanel(Params(100));
    // Remembered to compare with the second opening: collecting the elements again without
    // clearing the list would make it longer.
    const auto shrunk = view->ShrinkedElements().size();
    UntilInteractive(view);
    view->ClaimButton()->onClick.Raise();
    Frames(200);
    view->ClosePanel();
    // Closing puts the top area back up and the elements back to zero size, so the next opening
    // has something to drop and grow.
    EXPECT_FLOAT_EQ(view->_topArea->anchoredPosition.y, 225.0f);
    for (auto& element : view->ShrinkedElements()) EXPECT_FLOAT_EQ(element->GetTransform().LocalScale().x, 0.0f);

    view->OpenPanel(Params(40));
    EXPECT_EQ(view->ShrinkedElements().size(), shrunk);
    // A second subscriber would run the claim twice for one press.
    EXPECT_EQ(view->ClaimButton()->onClick.SubscriberCount(), 1u);
    EXPECT_TRUE(view->ClaimButton()->Owner().ActiveSelf());
    UntilInteractive(view);
    view->ClaimButton()->onClick.Raise();
    Frames(200);
    // 100 from the first opening and 40 from the second: the new parameters are used, and the old
    // amount is not paid again.
    EXPECT_EQ(data().CurrencyAmount(), 140);
    EXPECT_EQ(completed, 2);
}

TEST_F(GameOverPanelTest, WithoutTheTableAFailureShowsTheDefeatEmojiAndTryAgain) {
    auto* view = MakePanel(false, false);
    // A failed level and no completion callback: the panel has to open without one.
    view->OpenPanel(std::make_shared<GameOverPanelParams>(false, 120, nullptr));
    EXPECT_EQ(view->_levelCompleteMessage->text, "TRY\nAGAIN");
    EXPECT_EQ(view->_emojiImage->sprite, view->_defeatEmoji);
    EXPECT_FALSE(view->_emojiBackground->Owner().ActiveSelf());
    EXPECT_FALSE(view->LeaderboardTableElement()->Owner().ActiveSelf());
    UntilInteractive(view);
    // The emoji has finished growing by the time the button can be pressed.
    EXPECT_FLOAT_EQ(view->_emojiArea->Owner().GetTransform().LocalScale().x, 1.0f);
}

}  // namespace
