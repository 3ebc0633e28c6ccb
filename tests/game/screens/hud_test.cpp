/*
 * Checks three parts of the in-game display in engine time: a progress bar driven by static calls,
 * a blinking recording badge, and a word that grows, stays and shrinks. The bar's static calls are
 * kept until the first bar becomes active and are then replayed; after that they go to the living
 * bar or are lost, until a restart clears this state. The badge and the word are timed by counting
 * frames of 0.02 s.
 */
#include <gtest/gtest.h>

#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/screens/recording_panel.hpp"
#include "game/screens/success_words_element.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

class HudTest : public testing_support::AppTest {
protected:
    ProgressBarPanel* MakeBar() {
        auto* root = engine::CreateObject("Bar");
        // Inactive while its parts are wired. The tests activate it themselves, since that is the
        // moment when waiting calls are replayed.
        root->SetActive(false);
        auto* content = engine::CreateObject("Content", root);
        auto* fill = engine::CreateObject("Fill", content)->AddComponent<engine::Image>();
        auto* bar = root->AddComponent<ProgressBarPanel>();
        bar->_content = content;
        bar->_progressFill = fill;
        // Watch the order in which the bar's content is shown and filled.
        return bar;
    }
    static engine::Image* Fill(ProgressBarPanel* bar) { return bar->_progressFill.Get(); }
};

TEST_F(HudTest, CallsBeforeTheFirstBarAreReplayedInOrderAfterItHidesItself) {
    ProgressBarPanel::SetProgress(0.3f);
    ProgressBarPanel::Toggle(true);
    ProgressBarPanel::Toggle(false);
    // The last of the three toggles decides: replayed in any order that ends with the false one,
    // the content would be hidden below.
    ProgressBarPanel::Toggle(true);
    auto* bar = MakeBar();
    bar->_content->SetActive(true);  // the bar must hide itself before the replay
    bar->Owner().SetActive(true);
    EXPECT_TRUE(ProgressBarPanel::IsInitialized());
    EXPECT_FLOAT_EQ(Fill(bar)->FillAmount(), 0.3f);
    EXPECT_TRUE(bar->_content->ActiveSelf());
    ProgressBarPanel::SetProgress(0.6f);
    EXPECT_FLOAT_EQ(Fill(bar)->FillAmount(), 0.6f) << "once initialized, calls go straight through";
}

TEST_F(HudTest, CallsWhileNoBarExistsAfterTheFirstAreDroppedAndARestartForgetsTheBar) {
    auto* bar = MakeBar();
    bar->Owner().SetActive(true);
    scene().Destroy(&bar->Owner());
    Frames(1);
    // The first bar has already been there, so this call is not kept for the next one. If it were,
    // the new bar would show 0.9 in place of its full 1.0.
    ProgressBarPanel::SetProgress(0.9f);
    auto* next = MakeBar();
    next->Owner().SetActive(true);
    EXPECT_FLOAT_EQ(Fill(next)->FillAmount(), 1.0f) << "the image keeps its own fill";
    EXPECT_FALSE(next->_content->ActiveSelf());

    // The waiting calls and the initialized state are static and outlive any bar, so only a
    // restart brings back the keeping of early calls.
    Restart();
    EXPECT_FALSE(ProgressBarPanel::IsInitialized());
    ProgressBarPanel::SetProgress(0.4f);
    auto* fresh = MakeBar();
    fresh->Owner().SetActive(true);
    EXPECT_FLOAT_EQ(Fill(fresh)->FillAmount(), 0.4f);
}

TEST_F(HudTest, RecordingBlinksAndStopsWhereItWas) {
    auto* badge = engine::CreateObject("Badge");
    auto* text = engine::CreateObject("Text", badge)->AddComponent<engine::Text>();
    auto* recording = badge->AddComponent<RecordingPanel>();
    recording->_text = text;
    recording->ToggleRecording(true);
    EXPECT_TRUE(badge->ActiveSelf());
    Frames(26);  // half a blink and a frame: the tween starts one update late
    const float alpha = text->color.a;
    // Out-quad at half time is 1 - 0.5 × 0.5 = 0.75, and 1 - 0.75 × 0.5 = 0.625.
    EXPECT_NEAR(alpha, 0.625f, 0.02f);  // out-quad half way: three quarters of the way to 0.5
    EXPECT_GT(text->color.r, 1.0f);
    recording->ToggleRecording(false);
    EXPECT_FALSE(badge->ActiveSelf());
    Frames(10);
    // Stopping ends the tween where it is: alpha neither runs on nor jumps back to 1.
    EXPECT_FLOAT_EQ(text->color.a, alpha);
    recording->ToggleRecording(true);
    Frames(100);  // a second blink from where the first stopped, still going
    EXPECT_LT(text->color.a, 1.0f);
    EXPECT_GE(text->color.a, 0.5f);
}

class SuccessWordsTest : public HudTest {
protected:
    // The word is wired before the frame runs. After that frame the element has hidden it, which
    // is the state the tests start from.
    void Started() override {
        auto* object = engine::CreateObject("Words");
        word = engine::CreateObject("Word", object)->AddComponent<engine::Text>();
        words = object->AddComponent<SuccessWordsElement>();
        words->_successWord = word;
        Frames(1);
    }
    engine::Text* word = nullptr;
    SuccessWordsElement* words = nullptr;
};

TEST_F(SuccessWordsTest, AWordGrowsStaysShrinksAndHides) {
    EXPECT_FALSE(word->Owner().ActiveSelf());
    int started = 0, completed = 0;
    words->ShootRandomWord(
        {0, 0}, [&] { ++started; }, [&] { ++completed; });
    EXPECT_TRUE(word->Owner().ActiveSelf());
    // The word is picked at random, so the test can only ask that it comes from the element's own
    // list.
    EXPECT_NE(std::find(words->_successWords.begin(), words->_successWords.end(), word->text),
              words->_successWords.end());
    Frames(2);
    EXPECT_EQ(started, 1);
    // With the two frames before, this is 87 frames or 1.74 s: past growing and staying, which end
    // at 1.5 s, but inside the shrink. Twenty frames more make 2.14 s, and the word is gone.
    Frames(25 + 50 + 10);  // grow 0.5 s, stay 1 s, part of the shrink
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(word->Owner().ActiveSelf());
    Frames(20);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(word->Owner().ActiveSelf());
}

TEST_F(SuccessWordsTest, ANewWordCutsTheOldOneOff) {
    int oldDone = 0, newDone = 0;
    words->ShootRandomWord({0, 0}, nullptr, [&] { ++oldDone; });
    Frames(40);  // grown, staying
    words->ShootRandomWord({0, 0}, nullptr, [&] { ++newDone; });
    // The new word starts from zero size at once, although the old one stood at full size, and no
    // frame is needed for it.
    EXPECT_FLOAT_EQ(word->Owner().GetTransform().LocalScale().x, 0.0f);
    Frames(30);  // the old word would shrink in this time
    EXPECT_EQ(oldDone, 0);
    EXPECT_GT(word->Owner().GetTransform().LocalScale().x, 0.9f);
    Frames(200);
    // After 4 more seconds the old callback still has not come: a word that is cut off never
    // reports its completion, so callers must not rely on one call for each word.
    EXPECT_EQ(oldDone, 0);
    EXPECT_EQ(newDone, 1);
}

}  // namespace
