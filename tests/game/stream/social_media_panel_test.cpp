/*
 * Opens and closes a hand-built card and follows it by frames: the card scales in, the bubbles pop
 * one after another, the counters run up to their numbers and completion is announced once per
 * opening. Subscribers set up in the fixture tally completions, pops and falling numbers, which
 * the tests compare with the state of the widgets. Closing or disabling the card early must leave
 * the completions at zero.
 */
#include "game/stream/social_media_panel.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/scene.hpp"
#include "engine/ui_texture.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

class SocialMediaPanelTest : public testing_support::AppTest {
protected:
    void Started() override {
        auto* holder = engine::CreateObject("Card");
        // Kept inactive until the card has all its references, so activation meets a fully wired
        // panel.
        holder->SetActive(false);
        container = engine::CreateObject("Container", holder);
        inner = engine::CreateObject("Inner", container);
        auto* list = engine::CreateObject("Comments", inner);
        list->AddComponent<engine::RectTransform>();
        list->AddComponent<engine::VerticalLayoutGroup>();
        reactions = inner->AddComponent<SocialMediaReactionBehaviour>();
        for (auto** text : {&likes, &comments, &shares, &dislikes})
            *text = engine::CreateObject("Count", inner)->AddComponent<engine::Text>();
        reactions->_likeCountText = likes;
        reactions->_commentCountText = comments;
        reactions->_sendCountText = shares;
        reactions->_dislikeCountText = dislikes;
        card = holder->AddComponent<SocialMediaPanel>();
        card->_container = container;
        card->_innerContainer = inner;
        card->_socialMediaReaction = reactions;
        card->_commentParent = list;
        card->_photo = engine::CreateObject("Photo", inner)->AddComponent<engine::RawImage>();
        // Builds a new bubble on each call. The body is a child object of its own, and its scale
        // is what the tests read to see whether a bubble has popped.
        card->_commentTemplate = [](engine::SceneObject* parent) {
            auto* bubble = engine::CreateObject("Bubble", parent);
            bubble->AddComponent<engine::RectTransform>();
            auto* comment = bubble->AddComponent<SocialMediaComment>();
            comment->_container = engine::CreateObject("Body", bubble);
            comment->_text = engine::CreateObject("Text", comment->_container.Get())->AddComponent<engine::Text>();
            return comment;
        };
        // Three texts for four bubbles, so the fourth has to start again at the first text.
        card->_commentTexts = {"one", "two", "three"};
        holder->SetActive(true);
        SocialMediaPanel::ReactionsCompleted.Subscribe([this] { ++completions; });
        SocialMediaComment::Popped.Subscribe([this] { ++pops; });
        SocialMediaReactionBehaviour::CounterTicked.Subscribe([this](int value, int target) {
            // A target not seen before starts at 0, so its first number is compared with 0 and
            // each later one with its predecessor. Equal numbers pass.
            auto& last = shown[target];
            if (value < last) ++backwards;
            last = value;
        });
    }
    // std::stoi throws on text that does not begin with a number, so the counter must have written
    // its text by then.
    static int Count(engine::Text* t) { return std::stoi(t->text); }

    engine::SceneObject *container = nullptr, *inner = nullptr;
    SocialMediaReactionBehaviour* reactions = nullptr;
    engine::Text *likes = nullptr, *comments = nullptr, *shares = nullptr, *dislikes = nullptr;
    SocialMediaPanel* card = nullptr;
    int completions = 0;
    // The sounds' events: bubbles popped; each counter's last number (by its target), numbers falling.
    int pops = 0;
    std::map<int, int> shown;
    int backwards = 0;
};

TEST_F(SocialMediaPanelTest, OpeningShowsFourBubblesInStoredOrderAndScalesIn) {
    EXPECT_FLOAT_EQ(inner->GetTransform().LocalScale().x, 0.0f);
    card->Open(engine::TextureId{7});
    EXPECT_TRUE(card->IsOpen());
    EXPECT_EQ(card->_photo->texture, engine::TextureId{7});
    ASSERT_EQ(card->Comments().size(), 4u);
    const char* expected[] = {"one", "two", "three", "one"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(card->Comments()[i]->_text->text, expected[i]);
    Frames(30);  // 0.6 s: the card is in, the first two bubbles have started
    EXPECT_FLOAT_EQ(inner->GetTransform().LocalScale().x, 1.0f);
    EXPECT_GT(card->Comments()[1]->_container->GetTransform().LocalScale().x, 0.0f);
    // The fourth bubble was created with the others, as the size check shows, but is still at
    // scale 0: creating and popping are separate steps.
    EXPECT_FLOAT_EQ(card->Comments()[3]->_container->GetTransform().LocalScale().x, 0.0f);
    EXPECT_EQ(pops, 2);
}

TEST_F(SocialMediaPanelTest, CountersEndOnTheirNumbersAndCompleteOnceAboutThreeSecondsLater) {
    card->Open(engine::kNoTexture);
    Frames(140);  // 2.8 s
    EXPECT_EQ(completions, 0);
    // Makes 155 frames or 3.1 s in all, so the two checks place completion between 2.8 s and 3.1
    // s.
    Frames(15);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(log->Contains(engine::LogChannel::Info, "Reactions completed"));
    EXPECT_GE(Count(likes), 100);
    EXPECT_LT(Count(likes), 800);
    EXPECT_GE(Count(comments), 50);
    EXPECT_LT(Count(comments), 200);
    EXPECT_GE(Count(shares), 20);
    EXPECT_LT(Count(shares), 500);
    EXPECT_GE(Count(dislikes), 0);
    EXPECT_LT(Count(dislikes), 100);
    // Each counter told every new number it showed, rising to its own.
    EXPECT_EQ(backwards, 0);
    // Looks up each final number as a target: likes ending on 350 need shown[350] to be 350. A
    // counter that announced nothing would get a new entry of 0 and fail. Dislikes may end on 0,
    // where that entry would match without a tick.
    for (auto* text : {likes, comments, shares}) EXPECT_EQ(shown[Count(text)], Count(text));
    Frames(300);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(card->IsOpen()) << "the card stays up after the reactions";

    card->Close();
    card->Open(engine::kNoTexture);  // a second opening completes again
    Frames(160);
    EXPECT_EQ(completions, 2);
}

TEST_F(SocialMediaPanelTest, ClosingEarlyKillsTheCountersWithoutCompleting) {
    card->Open(engine::kNoTexture);
    Frames(50);
    // This local text hides the fixture's map of the same name.
    const std::string shown = likes->text;
    card->Close();
    EXPECT_FALSE(card->IsOpen());
    Frames(1);
    EXPECT_TRUE(card->Comments().empty());
    EXPECT_TRUE(inner->GetComponentsInChildren<SocialMediaComment>(true).empty());
    Frames(300);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(likes->text, shown) << "the counters keep their last values";
}

TEST_F(SocialMediaPanelTest, TheNextPhotoReleasesTheLastOne) {
    auto& textures = app->Service<engine::TextureRegistry>();
    const auto first = textures.Create(4, 4);
    const auto second = textures.Create(4, 4);
    card->Open(first);
    card->Close();
    card->Open(second);
    // Checked only after the second Open, so it does not matter to the test whether Close or Open
    // lets go of the first photo.
    EXPECT_EQ(textures.Get(first), nullptr);
    EXPECT_NE(textures.Get(second), nullptr);
    // Opens without closing first. Releasing the held photo without comparing it to the new one
    // would destroy the picture about to be shown.
    card->Open(second);  // the same photo again stays
    EXPECT_NE(textures.Get(second), nullptr);
}

TEST_F(SocialMediaPanelTest, DisablingTheCardClosesIt) {
    card->Open(engine::kNoTexture);
    Frames(10);
    // Takes the place of a Close call after 0.2 s; the following 300 frames are 6 s, about twice
    // what completion takes.
    card->Owner().SetActive(false);
    Frames(300);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(container->ActiveSelf());
}

}  // namespace
