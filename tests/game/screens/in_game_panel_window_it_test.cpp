// A live-stream level played in a real window through the pointer dispatch: the performance with its
// progress bar, then the social card with the stream's photo, written as PNGs (into
// $HUSHVALE_SCREENSHOT_DIR when set, for the docs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "engine/animation.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/physics.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/tongue_controller.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/currency_element.hpp"
#include "game/screens/in_game_coins.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/screens/select_button.hpp"
#include "game/screens/tap_target_hint.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
#include "numbers/kilo_formatter.hpp"
#include "render/window.hpp"
#include "startup_window_fixture.hpp"

namespace {

using namespace Hushvale;

class StreamWindowTest : public screens_testing::StartupWindowTest {
public:
    void SetUp() override {
        StartupWindowTest::SetUp();
        if (HasFatalFailure()) return;
        VantorGM::VorGmControllerBase::SetIsInitialized(true);
    }
    template <class Pred>
    bool Until(Pred done, int limit = 1500) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
        return done();
    }
    InGamePanel* panel() { return dynamic_cast<InGamePanel*>(VantorNavigation::Nav::Panel()->ActivePanelView()); }
    engine::UiInput& input() { return app->Service<engine::UiInput>(); }
    void TapAt(engine::Vector2 at) {
        input().PointerDown(0, at);
        input().PointerUp(0, at);
        Frames(1);
    }
    void Tap(engine::SceneObject* o) { TapAt(o->GetComponent<engine::RectTransform>()->ScreenRect().center()); }
    void DragFrame() {
        ++turn;
        input().PointerMove(0, {spot.x + 60.0f * std::sin(0.2f * turn), spot.y + 20.0f * std::cos(0.2f * turn)});
        Frames(1);
    }
    bool Settled() {
        return !CrossfadeBehaviour::Instance()->Owner().ActiveSelf() &&
               !CameraController::MainCameraBrain()->IsBlending();
    }
    // Live Stream chosen on the mode panel, and its main step reached with the camera still: the level, or
    // null (with the failure) when it never got there.
    HushvaleLevelBehaviour* StartLiveStream() {
        if (!Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy() && Settled(); })) {
            ADD_FAILURE() << "the mode panel never settled";
            return nullptr;
        }
        Tap(panel()->_asmrTypePanel->Find("StreamButton"));
        auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
        if (level == nullptr) return nullptr;
        if (!Until([&] { return dynamic_cast<MainStep*>(level->Steps()->CurrentStep()) != nullptr && Settled(); })) {
            ADD_FAILURE() << "the main step never settled";
            return nullptr;
        }
        return level;
    }
    // Distinct colours in a texture, a few bits per channel: a blank picture has one.
    static std::size_t Colours(const engine::Texture2D& t) {
        std::set<int> seen;
        for (int y = 0; y < t.Height(); y += 3)
            for (int x = 0; x < t.Width(); x += 3) {
                const auto p = t.GetPixel(x, y);
                seen.insert((p.r / 32) * 64 + (p.g / 32) * 8 + p.b / 32);
            }
        return seen.size();
    }

    const engine::Vector2 spot{640, 460};
    float turn = 0.0f;
};

TEST_F(StreamWindowTest, ALiveStreamIsPerformedAndItsPhotoIsPostedOnTheSocialCard) {
    auto* level = StartLiveStream();
    ASSERT_NE(level, nullptr);
    auto* main = static_cast<MainStep*>(level->Steps()->CurrentStep());
    auto* streamer = main->_streamer.Get();
    auto* prop = level->Owner().Find("StreamProps")->GetComponentInChildren<BaseItemBehaviour>();
    ASSERT_NE(prop, nullptr);
    const auto at = CameraController::MainCamera()->WorldToScreenPoint(prop->GetTransform().Position());
    TapAt({at.x, at.y + 10});
    ASSERT_EQ(streamer->ActiveItem(), prop);
    auto* tap = panel()->Owner().Find("TriggerButtons/TapButton");
    ASSERT_TRUE(Until([&] { return tap->ActiveInHierarchy() && Settled(); }));
    Shot("trigger_buttons.png");
    Tap(tap);
    ASSERT_TRUE(Until([&] { return TutorialController::Instance()->IsPlaying(); }));
    input().PointerDown(0, spot);
    for (int i = 0; i < 900 && streamer->Progress() < 0.55f; ++i) DragFrame();
    ASSERT_TRUE(streamer->IsTriggering());
    Shot("performing_progress.png");
    auto* bar = main->Owner().GetScene().FindObjectsOfType<ProgressBarPanel>()[0];
    EXPECT_TRUE(bar->_content->ActiveInHierarchy());
    EXPECT_NEAR(bar->_progressFill->FillAmount(), streamer->Progress(), 1e-4);

    int reactions = 0;
    std::optional<bool> completed;
    SocialMediaPanel::ReactionsCompleted.Subscribe([&] { ++reactions; });
    LevelBehaviour::Completed.Subscribe([&](bool success) { completed = success; });
    auto* card = panel()->_socialMediaPanel.Get();
    for (int i = 0; i < 900 && !card->IsOpen(); ++i) DragFrame();
    input().PointerUp(0, spot);
    ASSERT_TRUE(card->IsOpen());
    const auto* photo = app->Service<engine::TextureRegistry>().Get(card->Photo());
    ASSERT_NE(photo, nullptr);
    // The photo is the stream as the camera saw it: many colours, not a cleared target.
    EXPECT_GT(Colours(*photo), 12u);
    EXPECT_EQ(card->_photo->texture, card->Photo());
    Frames(170);  // the comments are in and the counters done
    const auto shot = Shot("social_card.png");
    // The photo frame sits in the card's upper half, around (640, 450) from the bottom-left.
    engine::Texture2D frame(480, 260);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 480; ++x) frame.SetPixel(x, y, shot.GetPixel(kWidth / 2 - 240 + x, 320 + y));
    EXPECT_GT(Colours(frame), 12u) << "the photo shows in the card";
    EXPECT_EQ(reactions, 1);
    ASSERT_TRUE(Until([&] { return completed.has_value(); }, 200));
    EXPECT_TRUE(*completed);
}

// A scratch on the desk's microphone: the streamer's own arms hold the hands, which lie on the
// microphone's head and never pass into it.
TEST_F(StreamWindowTest, AScratchOnTheMicrophoneIsDoneByTheStreamersHandsOnItsHead) {
    auto* level = StartLiveStream();
    ASSERT_NE(level, nullptr);
    auto* streamer = static_cast<MainStep*>(level->Steps()->CurrentStep())->_streamer.Get();
    auto* mic = level->Owner().Find("StreamProps")->GetComponentInChildren<MicrophoneBehaviour>();
    ASSERT_NE(mic, nullptr);
    auto* box = mic->Owner().GetComponent<engine::BoxCollider>();
    const auto at = CameraController::MainCamera()->WorldToScreenPoint(mic->GetTransform().TransformPoint(box->center));
    TapAt({at.x, at.y});
    ASSERT_EQ(streamer->ActiveItem(), mic);
    auto* scratch = panel()->Owner().Find("TriggerButtons/ScratchButton");
    ASSERT_TRUE(Until([&] { return scratch->ActiveInHierarchy() && Settled(); }));
    Tap(scratch);
    ASSERT_TRUE(Until([&] { return TutorialController::Instance()->IsPlaying(); }));
    input().PointerDown(0, spot);
    for (int i = 0; i < 900 && streamer->Progress() < 0.3f; ++i) DragFrame();
    ASSERT_TRUE(streamer->IsTriggering());
    Shot("scratch_on_microphone.png");

    auto* hands = HandsController::Instance();
    auto* animator = streamer->_polyIk->Owner().GetComponent<engine::Animator>();
    using B = engine::HumanBodyBones;
    for (auto [hand, bone] : {std::pair{hands->RightHand(), B::RightHand}, std::pair{hands->LeftHand(), B::LeftHand}}) {
        const auto wrist = hand->GetTransform().TransformPoint(kHandWrist);
        // The arm ends where the hand begins (a frame behind it at most).
        EXPECT_LT(engine::Vector3::Distance(animator->GetBoneTransform(bone)->Position(), wrist), 0.02f);
        for (auto* part : hand->Owner().GetComponentsInChildren<engine::MeshRenderer>())
            for (auto* mesh : mic->Owner().GetComponentsInChildren<engine::MeshRenderer>()) {
                const auto a = part->WorldBounds(), b = mesh->WorldBounds();
                const bool apart = a.min().x >= b.max().x || b.min().x >= a.max().x || a.min().y >= b.max().y ||
                                   b.min().y >= a.max().y || a.min().z >= b.max().z || b.min().z >= a.max().z;
                EXPECT_TRUE(apart) << part->Owner().Name() << " enters the microphone's " << mesh->Owner().Name();
            }
    }
    input().PointerUp(0, spot);
}

}  // namespace

namespace {

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// The screen elements drawn after (over) a graphic that cover part of it with some colour; -1 when
// the graphic is not drawn at all.
int CoveredBy(engine::Application& app, const engine::Graphic* graphic) {
    const auto& items = app.Service<engine::UiSystem>().Collect();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.graphic == graphic; });
    if (at == items.end()) return -1;
    int covering = 0;
    for (auto it = at + 1; it != items.end(); ++it)
        if (Overlap(it->rect, at->rect) && it->graphic->DrawColor().a * it->alpha > 0.05f) ++covering;
    return covering;
}

// Gold-ish pixels (the praise word's colour) inside a screen rectangle (y up).
int GoldPixels(const engine::Texture2D& shot, const engine::Rect& r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.yMin())); y < std::min(shot.Height(), static_cast<int>(r.yMax())); ++y)
        for (int x = std::max(0, static_cast<int>(r.xMin())); x < std::min(shot.Width(), static_cast<int>(r.xMax()));
             ++x) {
            const auto p = shot.GetPixel(x, y);
            if (p.r > 200 && p.g > 150 && p.b < 120) ++n;
        }
    return n;
}

TEST_F(StreamWindowTest, LickingShowsATongueAtTheItemWithPraiseOverTheSceneAndPutsItAwayAfter) {
    auto* level = StartLiveStream();
    ASSERT_NE(level, nullptr);
    auto* streamer = static_cast<MainStep*>(level->Steps()->CurrentStep())->_streamer.Get();
    auto* tongue = TongueController::Instance()->Tongue();
    ASSERT_NE(tongue, nullptr);
    // Before a lick is chosen no tongue lies about the desk.
    EXPECT_FALSE(tongue->ModelShown());
    Shot("lick_rest_after.png");

    auto* prop = level->Owner().Find("StreamProps")->GetComponentInChildren<BaseItemBehaviour>();
    const auto at = CameraController::MainCamera()->WorldToScreenPoint(prop->GetTransform().Position());
    TapAt({at.x, at.y + 10});
    auto* lick = panel()->Owner().Find("TriggerButtons/LickButton");
    ASSERT_TRUE(Until([&] { return lick->ActiveInHierarchy() && Settled(); }));
    Tap(lick);
    ASSERT_TRUE(Until([&] { return TutorialController::Instance()->IsPlaying(); }));
    input().PointerDown(0, spot);
    auto* word = panel()->_successWordsElement->_successWord.Get();
    // Licking until a praise word has popped and grown to its size.
    for (int i = 0; i < 900 && !(word->Owner().ActiveInHierarchy() && word->GetTransform().LocalScale().x > 0.95f); ++i)
        DragFrame();
    ASSERT_TRUE(streamer->IsTriggering());
    const auto shot = Shot("lick_after.png");

    // The tongue: in front of the item (nearer the camera), small on the screen, drawn.
    EXPECT_TRUE(tongue->ModelShown());
    auto* camera = CameraController::MainCamera();
    const auto eye = camera->GetTransform().Position();
    EXPECT_LT(engine::Vector3::Distance(eye, tongue->GetTransform().Position()),
              engine::Vector3::Distance(eye, prop->GetTransform().Position()));
    const auto bounds = tongue->ScreenBounds(*camera);
    EXPECT_LT(bounds.width * bounds.height, 0.08f * kWidth * kHeight) << "the tongue covers the view";
    EXPECT_GT(bounds.width * bounds.height, 200.0f) << "the tongue is too small to see";

    // The word: on the screen, over the scene with nothing drawn over it, and seen in the picture.
    const auto rect = word->GetRectTransform()->ScreenRect();
    EXPECT_GE(rect.xMin(), 0.0f);
    EXPECT_LE(rect.xMax(), static_cast<float>(kWidth));
    EXPECT_GE(rect.yMin(), 0.0f);
    EXPECT_LE(rect.yMax(), static_cast<float>(kHeight));
    EXPECT_EQ(CoveredBy(*app, word), 0) << "the word is not drawn, or drawn under other elements";
    EXPECT_GT(GoldPixels(shot, rect), 150) << "the word does not show in the picture";

    auto* card = panel()->_socialMediaPanel.Get();
    for (int i = 0; i < 900 && !card->IsOpen(); ++i) DragFrame();
    input().PointerUp(0, spot);
    ASSERT_TRUE(card->IsOpen());
    Frames(170);  // the comments are in
    Shot("lick_social_card_after.png");
    // Done licking: the tongue is put away, not left on the desk or licking the air.
    EXPECT_FALSE(tongue->ModelShown());
    EXPECT_FALSE(tongue->Licking());
}

}  // namespace

namespace {

TEST_F(StreamWindowTest, TheItemsToTapAreMarkedAndATapBesideThemAnswersWithARippleOnly) {
    auto* level = StartLiveStream();
    ASSERT_NE(level, nullptr);
    auto* streamer = static_cast<MainStep*>(level->Steps()->CurrentStep())->_streamer.Get();
    auto* hint = panel()->Owner().GetComponentInChildren<TapTargetHint>();
    ASSERT_NE(hint, nullptr);
    Frames(2);
    // Every desk prop glows and has a marker; the empty plate of the item stand has none.
    auto* props = level->Owner().Find("StreamProps");
    const auto items = props->GetComponentsInChildren<BaseItemBehaviour>();
    ASSERT_FALSE(items.empty());
    for (auto* item : items) {
        EXPECT_TRUE(item->IsEmissionOn()) << item->Owner().Name();
        EXPECT_NE(std::find(hint->Targets().begin(), hint->Targets().end(), item), hint->Targets().end())
            << item->Owner().Name();
    }
    EXPECT_EQ(hint->MarkersShown(), static_cast<int>(hint->Targets().size()));
    // The first tap hint's fingertip points at one of them from just below.
    auto* tap = dynamic_cast<TapTutorial*>(TutorialController::Instance()->ActiveTutorial());
    ASSERT_NE(tap, nullptr);
    const auto tip = tap->HandImage->GetComponent<engine::RectTransform>()->ScreenRect();
    const engine::Vector2 fingertip{tip.center().x, tip.yMax()};
    float nearest = 1e9f;
    for (auto* item : hint->Targets()) {
        const auto p = CameraController::MainCamera()->WorldToScreenPoint(item->GetTransform().Position());
        nearest = std::min(nearest, engine::Vector2::Distance(fingertip, {p.x, p.y}));
    }
    EXPECT_LT(nearest, 30.0f);

    // A tap on the plate: a ripple, nothing picked, no progress lost.
    int missed = 0;
    TapTargetHint::MissedTap.Subscribe([&](engine::Vector2) { ++missed; });
    auto* plate = level->Owner().Find("ItemStand");
    ASSERT_NE(plate, nullptr);
    const auto at = CameraController::MainCamera()->WorldToScreenPoint(plate->GetTransform().Position());
    TapAt({at.x, at.y});
    Frames(6);
    EXPECT_EQ(missed, 1);
    EXPECT_TRUE(hint->RippleShowing());
    EXPECT_EQ(streamer->ActiveItem(), nullptr);
    EXPECT_EQ(streamer->Progress(), 0.0f);
    Shot("tap_affordance_after.png");
    Frames(40);
    EXPECT_FALSE(hint->RippleShowing()) << "a short answer, gone in half a second";

    // Tapping a marked item picks it: the markers go.
    const auto item = CameraController::MainCamera()->WorldToScreenPoint(items[0]->GetTransform().Position());
    TapAt({item.x, item.y + 10});
    EXPECT_EQ(streamer->ActiveItem(), items[0]);
    Frames(2);
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(hint->MarkersShown(), 0);
}

}  // namespace

namespace {

TEST_F(StreamWindowTest, TheCoinsShowWhileChoosingAndABuyShowsThePriceLeavingAndTheItemOwned) {
    auto& player = PlayerData::Instance();
    constexpr std::int32_t kCoins = 50000;
    player.SetPlayerLevel(60);  // every item on the turntable unlocked
    player.SetCurrencyAmount(kCoins);
    ASSERT_TRUE(Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy() && Settled(); }));
    auto* coins = panel()->Owner().GetComponentInChildren<InGameCoins>();
    ASSERT_NE(coins, nullptr);
    auto* counter = coins->_counter->GetComponent<CurrencyElement>();
    Frames(2);
    // The mode panel shows the balance.
    EXPECT_TRUE(counter->Owner().ActiveInHierarchy());
    EXPECT_EQ(counter->_currencyText->text, Scivex::FloatingPoint::KiloFormatter::KiloFormat(kCoins));
    Shot("coins_mode_panel_after.png");

    Tap(panel()->_asmrTypePanel->Find("VideoButton"));
    auto* select = panel()->_selectButtonPanel.Get();
    ASSERT_TRUE(Until([&] { return panel()->SelectButtonParent()->ActiveInHierarchy() && Settled(); }));
    // Turn the table to an item not owned yet.
    const auto forSale = [&] { return !select->InInventory() && select->_button->IsInteractable(); };
    for (int turn = 0; turn < 12 && !forSale(); ++turn) {
        const engine::Vector2 from{640, 450};
        input().PointerDown(0, from);
        for (int i = 1; i <= 6; ++i) {
            input().PointerMove(0, {from.x - 25.0f * i, from.y});
            Frames(1);
        }
        input().PointerUp(0, {from.x - 150, from.y});
        Frames(50);
    }
    ASSERT_TRUE(forSale());
    EXPECT_TRUE(counter->Owner().ActiveInHierarchy()) << "the turntable shows the balance";
    Shot("coins_turntable_after.png");

    const auto& data = *select->Item()->Data;
    const auto cost = data.Cost();
    const auto owned = player.Inventory().Count();
    std::int32_t left = 0;
    InGameCoins::PriceLeft.Subscribe([&](std::int32_t price) { left = price; });
    Tap(&select->_button->Owner());
    EXPECT_EQ(left, cost);
    // Stored at once, in one go; the screen only shows it.
    EXPECT_EQ(player.CurrencyAmount(), kCoins - cost);
    EXPECT_EQ(player.Inventory().Count(), owned + 1);
    EXPECT_TRUE(coins->Purchasing());
    Frames(20);
    EXPECT_TRUE(coins->_priceTag->ActiveInHierarchy());
    EXPECT_EQ(coins->_priceText->text, "-" + std::to_string(cost));
    EXPECT_NE(coins->_ownedText->text.find(data.Name()), std::string::npos);
    EXPECT_TRUE(coins->_owned->ActiveInHierarchy());
    // The step changes behind the fade; the purchase shows over it.
    ASSERT_TRUE(CrossfadeBehaviour::Instance()->Owner().ActiveInHierarchy());
    EXPECT_TRUE(counter->Owner().ActiveInHierarchy());
    EXPECT_EQ(coins->_canvas->sortingOrder, InGameCoins::kOverFadeOrder);
    Shot("purchase_after.png");

    Frames(100);
    EXPECT_FALSE(coins->Purchasing());
    EXPECT_FALSE(counter->Owner().ActiveInHierarchy()) << "the performance has no counter";
    EXPECT_EQ(counter->_currencyText->text, Scivex::FloatingPoint::KiloFormatter::KiloFormat(kCoins - cost));
}

}  // namespace
