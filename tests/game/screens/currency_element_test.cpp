// The coin counter and the coin flight, in engine time.
#include "game/screens/currency_element.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/tween.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/level_outcome.hpp"
#include "game/screens/moving_coin_animator.hpp"
#include "game/screens/ui_positions.hpp"
#include "screens_fixture.hpp"

namespace {

using Hushvale::CurrencyElement;
using Hushvale::MovingCoinAnimator;
using screens_testing::ScreensTest;

class CurrencyElementTest : public ScreensTest {
public:
    // Also stores the label in the fixture's text, which Shown() and the tests read. The parts are
    // wired before the first frame, in which the counter picks up the stored balance.
    CurrencyElement* MakeCounter() {
        auto* body = Rect("Counter", {0, 300}, {200, 60});
        auto* counter = body->Owner().AddComponent<CurrencyElement>();
        counter->_coinContainer = body;
        counter->_currencyText = text = Label("Amount", &body->Owner());
        return counter;
    }
    static float Tilt(CurrencyElement* c) {
        // Turns an angle of 0 to 360 into a signed one around rest: 355 gives 895, then 175 after
        // the remainder, then -5, while 5 stays 5. Without this a small tilt to one side would
        // look like nearly a full turn.
        return std::fmod(c->Owner().GetTransform().LocalEulerAngles().z + 540.0f, 360.0f) - 180.0f;
    }
    int Shown() const { return std::stoi(text->text); }
    engine::Text* text = nullptr;
};

TEST_F(CurrencyElementTest, StartsOnTheStoredBalanceAndCountsToEveryChangeFromTheSettledValue) {
    data().SetCurrencyAmount(40);
    auto* counter = MakeCounter();
    Frames(1);
    EXPECT_EQ(text->text, "40");

    data().SetCurrencyAmount(140);
    Frames(25);  // half way through the first count
    const int midway = Shown();
    EXPECT_GT(midway, 40);
    EXPECT_LT(midway, 140);
    // The settled value stays at 40 while the text is already counting; it moves only when a count
    // has ended.
    EXPECT_EQ(counter->CurrentCoin(), 40);

    // The second change starts again from the settled 40, not from what the text shows; both tweens
    // write until they end and the later one ends on the newest balance.
    data().SetCurrencyAmount(540);
    Frames(3);
    EXPECT_LT(Shown(), midway + 10);
    // At 0.02 s a frame, the first count is now 58 frames or 1.16 s old and has ended, while the
    // second is at 33 frames or 0.66 s. That is why the settled value is already 540 and the text
    // is not.
    Frames(30);  // the first tween and its settle are over: the settled value is the newest balance
    EXPECT_EQ(counter->CurrentCoin(), 540);
    EXPECT_LT(Shown(), 540);
    Frames(30);
    EXPECT_EQ(text->text, "540");
}

TEST_F(CurrencyElementTest, AChangeToTheShownValueStillCountsForASecond) {
    data().SetCurrencyAmount(10);
    auto* counter = MakeCounter();
    Frames(1);
    data().SetCurrencyAmount(20);
    data().SetCurrencyAmount(10);  // back to what the text shows: a 1 s tween from 10 to 10 runs
    Frames(10);
    EXPECT_EQ(counter->CurrentCoin(), 10);
    // The tween from 10 to 20 is running as well. The text still reads 10 because the later tween
    // writes after it in each update.
    EXPECT_EQ(text->text, "10");
    // The text cannot show a count from 10 to 10, so the running tween is the evidence that it was
    // started.
    EXPECT_GT(engine::Tweens().ActiveCount(), 0u);
    Frames(60);
    EXPECT_EQ(text->text, "10");
}

// A level's coins are stored the moment it completes; the counter shows them once they have flown in.
TEST_F(CurrencyElementTest, ALevelsCoinsAreStoredAtOnceAndCountedInOnceTheyHaveFlown) {
    data().SetCurrencyAmount(40);
    auto* counter = MakeCounter();
    Frames(1);
    const Hushvale::LevelOutcome outcome = Hushvale::LevelOutcomes::Decide(true, 5);
    EXPECT_EQ(data().CurrencyAmount(), 40 + outcome.coins);
    Frames(80);
    EXPECT_EQ(text->text, "40");
    EXPECT_EQ(counter->CurrentCoin(), 40);
    Hushvale::LevelOutcomes::ShowCoins();
    Frames(80);
    EXPECT_EQ(text->text, std::to_string(40 + outcome.coins));
}

TEST_F(CurrencyElementTest, ShakeRotatesAndReturnsToRest) {
    auto* counter = MakeCounter();
    Frames(1);
    Hushvale::GameController::InsufficientFundOccured.Raise();
    Frames(8);
    // Looks at the size only, since the shake may be on either side 0.16 s after the signal. By
    // 0.56 s it must be back at rest.
    EXPECT_GT(std::abs(Tilt(counter)), 0.5f);
    Frames(20);
    EXPECT_NEAR(Tilt(counter), 0.0f, 1e-3f);
}

TEST_F(CurrencyElementTest, ASecondSlideToTheSameSideDoesNotMoveAgain) {
    auto* counter = MakeCounter();
    auto* rest = Rect("LeftRest", {-300, 300}, {10, 10});
    counter->_tweenLeftParent = rest;
    Frames(1);
    counter->TweenLeftCoinView();
    // Called before any frame has run, so the first slide has not moved yet. A slide that added
    // its distance again would end beyond the resting place at -300.
    counter->TweenLeftCoinView();
    Frames(60);
    auto* body = counter->GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(body->anchoredPosition.x, -300.0f);
    EXPECT_EQ(counter->BarPos(), Hushvale::CoinBarPos::CoinBarLeft);
}

class MovingCoinAnimatorTest : public ScreensTest {
public:
    // Points target at the newest animator's goal, so a test that makes two animators can check
    // only the last one's. The coins are children of the animator's own object.
    MovingCoinAnimator* MakeAnimator(int coins) {
        auto* root = Rect("Coins", {0, -200}, {10, 10});
        auto* animator = root->Owner().AddComponent<MovingCoinAnimator>();
        for (int i = 0; i < coins; ++i)
            animator->_coins.push_back(Rect("Coin" + std::to_string(i), {0, 0}, {30, 30}, &root->Owner()));
        animator->_targetPosition = target = Rect("Target", {-500, 300}, {10, 10});
        animator->SetInitialTransform(Rect("Start", {100, -100}, {10, 10}));
        return animator;
    }
    engine::RectTransform* target = nullptr;
};

TEST_F(MovingCoinAnimatorTest, FirstCoinLandsAfterAboutOneAndThreeQuarterSecondsAndEachFurtherOneLater) {
    auto* animator = MakeAnimator(4);
    Frames(1);
    for (auto& coin : animator->_coins) EXPECT_FALSE(coin->Owner().ActiveSelf());
    double now = 0.0, first = -1.0, last = -1.0;
    int firsts = 0, lasts = 0, launched = 0, arrived = 0;
    MovingCoinAnimator::CoinLaunched.Subscribe([&] { ++launched; });
    MovingCoinAnimator::CoinArrived.Subscribe([&] { ++arrived; });
    animator->Move([&] { ++firsts, first = now; }, [&] { ++lasts, last = now; });
    for (; now < 4.0; now += 0.01) app->Tick(0.01);

    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(launched, 4);  // each coin's flight to the counter and its landing, for their sounds
    EXPECT_EQ(arrived, 4);
    EXPECT_NEAR(first, 1.75, 0.03);
    EXPECT_NEAR(last, 1.75 + 3 * 0.05, 0.03);
    EXPECT_FLOAT_EQ(animator->GetDuration(), 1.0f);
    for (auto& coin : animator->_coins) {
        EXPECT_FALSE(coin->Owner().ActiveSelf());
        // Each coin ended its flight on the counter's icon.
        EXPECT_NEAR((Hushvale::ScreenPivot(*coin.Get()) - Hushvale::ScreenPivot(*target)).magnitude(), 0.0f, 0.5f);
    }
}

TEST_F(MovingCoinAnimatorTest, OneCoinCallsFirstThenLastAndNoCoinCallsNeither) {
    std::string calls;
    auto* one = MakeAnimator(1);
    Frames(1);
    one->Move([&] { calls += "first "; }, [&] { calls += "last"; });
    Frames(150);
    // A single coin is both the first and the last to land, and the order of the two calls still
    // holds.
    EXPECT_EQ(calls, "first last");

    calls.clear();
    auto* none = MakeAnimator(0);
    Frames(1);
    // With no coin to land neither callback is called, even after 3 s. Code that waits for the
    // last coin would wait forever.
    none->Move([&] { calls += "first"; }, [&] { calls += "last"; });
    Frames(150);
    EXPECT_EQ(calls, "");
}

}  // namespace
