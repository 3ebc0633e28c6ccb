// A live-stream level played in a real window through the pointer dispatch: the performance with its
// progress bar, then the social card with the stream's photo, written as PNGs (into
// $HUSHVALE_SCREENSHOT_DIR when set, for the docs).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "engine/animation.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/physics.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/in_game_controller.hpp"
#include "game/flow/level_behaviour.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/progress_bar_panel.hpp"
#include "game/steps/hushvale_level_behaviour.hpp"
#include "game/steps/main_step.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/social_media_panel.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "gm/vor_gm_controller_base.hpp"
#include "navigation/nav.hpp"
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
    ASSERT_TRUE(Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy() && Settled(); }));
    Tap(panel()->_asmrTypePanel->Find("StreamButton"));
    auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Until([&] { return dynamic_cast<MainStep*>(level->Steps()->CurrentStep()) != nullptr && Settled(); }));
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
    ASSERT_TRUE(Until([&] { return panel() != nullptr && panel()->_asmrTypePanel->ActiveInHierarchy() && Settled(); }));
    Tap(panel()->_asmrTypePanel->Find("StreamButton"));
    auto* level = dynamic_cast<HushvaleLevelBehaviour*>(InGameController::Instance()->CurrentLevel());
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(Until([&] { return dynamic_cast<MainStep*>(level->Steps()->CurrentStep()) != nullptr && Settled(); }));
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
