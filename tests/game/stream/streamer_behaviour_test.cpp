/*
 * Drives the streamer through pointer input the way a player would: tap an item, choose a trigger,
 * sit through the drag tutorial, then drag until progress is full and a photo arrives. Started
 * builds the whole scene and records the streamer's events in selected, stops, photos and
 * successFrames, which the tests read back. The helpers build on each other, Choose on TapOn and
 * Press, and leave the pointer and the streamer in the state the next step needs. Time moves only
 * through Frames at a fixed step, so progress and pauses can be worked out from frame counts.
 */
#include "game/stream/streamer_behaviour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/animation.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/render_target.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/input_controller.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/streamer_model.hpp"
#include "support/app_fixture.hpp"

namespace {

using namespace Hushvale;

// The streamer in front of a camera that sees two items and a microphone on the "Selectables" layer,
// with the hands, the tongue, the tutorials and the full-screen input catcher of the game.
class StreamerTest : public testing_support::AppTest {
protected:
    static constexpr double kFrame = 0.02;

    void Started() override {
        auto* camera = engine::CreateObject("Main Camera");
        // OnScreen projects through Camera::Main(), which relies on this tag.
        camera->SetTag(engine::Camera::kMainCameraTag);
        camera->AddComponent<engine::Camera>();
        camera->GetTransform().SetPosition({0, 0, -3});
        auto* photoObject = engine::CreateObject(StreamerBehaviour::kPhotoCameraName, camera);
        // The small 64 by 36 target gives the success photo a size that a test can recognise: its
        // width must come out as 64.
        photoObject->AddComponent<engine::Camera>()->SetTargetTexture(std::make_shared<engine::RenderTexture>(64, 36));

        auto* ui = engine::CreateObject("UI");
        ui->AddComponent<engine::RectTransform>()->Stretch();
        ui->AddComponent<engine::Canvas>();
        BuildInputCatcher(ui);
        tutorials = BuildTutorials(ui);
        hands = BuildHands(nullptr, {0.4f, -0.3f, -1}, {-0.4f, -0.3f, -1});
        tongue = BuildTongue(nullptr, {0, -0.3f, -1});

        // The items stand 0.8 apart with colliders 0.3 wide, which leaves a gap of 0.5, so a tap
        // on one centre cannot hit its neighbour.
        soap = Item<ItemBehaviour>("Soap", {-0.8f, 0, 0});
        brush = Item<ItemBehaviour>("Brush", {0, 0, 0});
        mic = Item<MicrophoneBehaviour>("Mic", {0.8f, 0, 0});
        streamerRoot = engine::CreateObject("Streamer");
        streamerRoot->GetTransform().SetPosition({0, -1, 1});
        streamer = BuildStreamer(*streamerRoot);
        for (auto type : {TriggerType::Tapping, TriggerType::Scratching, TriggerType::Licking}) {
            auto* button = engine::CreateObject("Trigger")->AddComponent<TriggerButton>();
            button->_triggerType = type;
            buttons.push_back(button);
        }
        StreamerBehaviour::ItemSelected.Subscribe([this](BaseItemBehaviour* item) { selected.push_back(item); });
        StreamerBehaviour::DragStopped.Subscribe([this](BaseItemBehaviour*) { ++stops; });
        StreamerBehaviour::Succeeded.Subscribe([this](engine::TextureId photo) {
            photos.push_back(photo);
            // Stores the frame of the event itself, so a test can compare it with the frame on
            // which progress became full.
            successFrames.push_back(app->Clock().frameCount);
        });
        Frames(1);
        streamer->Initialize();
        streamer->EnableInput();
    }

    template <class T>
    T* Item(const char* name, engine::Vector3 at) {
        auto* o = engine::CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->SetLayer(engine::LayerMask::Define(StreamerBehaviour::kSelectablesLayer));
        o->AddComponent<engine::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
        auto* item = o->AddComponent<T>();
        // All three anchor names share one Point object at the item's origin.
        item->Anchors["tap"] = item->Anchors["scratch"] = item->Anchors["lick"] = engine::CreateObject("Point", o);
        // Only tapping and scratching get a path for the hand to follow; licking has an anchor
        // alone.
        item->Paths["tap"] = item->Paths["scratch"] = {{-0.05f, 0.1f, 0}, {0.05f, 0.1f, 0}};
        return item;
    }

    // Hides the base version to pass kFrame explicitly, so the step that runs is the same one the
    // progress arithmetic uses.
    void Frames(int n) { AppTest::Frames(n, kFrame); }
    engine::UiInput& input() { return app->Service<engine::UiInput>(); }
    engine::Vector2 OnScreen(BaseItemBehaviour* item) {
        const auto p = engine::Camera::Main()->WorldToScreenPoint(item->GetTransform().Position());
        return {p.x, p.y};
    }
    void TapOn(engine::Vector2 at) {
        // Down and up happen at one position before any frame runs, so the input sees a tap with
        // no movement in it.
        input().PointerDown(0, at);
        input().PointerUp(0, at);
        Frames(1);
    }
    void Press(TriggerType type) {
        // Raises the controller's event directly with the matching button, so no button has to be
        // hit on screen.
        for (auto* button : buttons)
            if (button->TriggerType() == type) TriggerButtonsController::TriggerButtonPressed.Raise(button);
    }
    // Picks the item, chooses the trigger and waits for the drag tutorial the arrival plays.
    void Choose(BaseItemBehaviour* item, TriggerType type) {
        TapOn(OnScreen(item));
        Press(type);
        // Polls for up to 300 frames, or 6 s, because the tutorial starts only once the arrival is
        // over. It stops at the first frame that plays, so callers begin with the tutorial still
        // running.
        for (int i = 0; i < 300 && !tutorials->IsPlaying(); ++i) Frames(1);
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
        // function returning void.
        ASSERT_TRUE(tutorials->IsPlaying());
    }
    // Presses off the items and moves the pointer every frame for n frames.
    void DragFrames(int n) {
        // Presses only when the pointer is up, so calls in a row continue one drag. The pointer
        // stays down afterwards; a test that wants the finger lifted must call PointerUp itself.
        if (!input().IsPressed(0)) input().PointerDown(0, spot);
        for (int i = 0; i < n; ++i) {
            // turn carries on between calls, so the pointer never repeats its last position. Steps
            // of 0.3 rad on a circle of radius 30 move it about 9 pixels a frame, which counts as
            // dragging and keeps it near spot.
            ++turn;
            input().PointerMove(0, {spot.x + 30.0f * std::sin(0.3f * turn), spot.y + 30.0f * std::cos(0.3f * turn)});
            Frames(1);
        }
    }

    const engine::Vector2 spot{640, 600};
    float turn = 0.0f;
    TutorialController* tutorials = nullptr;
    HandsController* hands = nullptr;
    TongueController* tongue = nullptr;
    ItemBehaviour *soap = nullptr, *brush = nullptr;
    MicrophoneBehaviour* mic = nullptr;
    engine::SceneObject* streamerRoot = nullptr;
    StreamerBehaviour* streamer = nullptr;
    std::vector<TriggerButton*> buttons;
    std::vector<BaseItemBehaviour*> selected;
    int stops = 0;
    std::vector<engine::TextureId> photos;
    std::vector<std::int64_t> successFrames;
};

TEST_F(StreamerTest, ATapPicksTheItemUnderThePointerOnceAndOnlyWhileInputIsOn) {
    TapOn({20, 20});  // nothing selectable there
    EXPECT_TRUE(selected.empty());
    TapOn(OnScreen(soap));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], soap);
    EXPECT_EQ(streamer->ActiveItem(), soap);
    EXPECT_FALSE(soap->IsEmissionOn());
    TapOn(OnScreen(soap));  // the active item again
    EXPECT_EQ(selected.size(), 1u);
    streamer->DisableInput();
    // The same tap is made twice, first with input off and then with it on, so the switch alone
    // explains the different result.
    TapOn(OnScreen(mic));
    EXPECT_EQ(streamer->ActiveItem(), soap);
    streamer->EnableInput();
    TapOn(OnScreen(mic));
    EXPECT_EQ(streamer->ActiveItem(), mic);
    EXPECT_EQ(selected.size(), 2u);
}

TEST_F(StreamerTest, ATriggerWithoutAnItemIsOnlyRecorded) {
    Press(TriggerType::Licking);
    // Waits 1.2 s, so a tutorial that started late would show up too.
    Frames(60);
    EXPECT_EQ(streamer->CurrentTrigger(), TriggerType::Licking);
    EXPECT_FALSE(tutorials->IsPlaying());
    EXPECT_FALSE(streamer->TriggerSelected());
}

TEST_F(StreamerTest, TheDragTutorialArmsTheTriggerAndDraggingFillsProgressAtATenthPerSecond) {
    Choose(brush, TriggerType::Tapping);
    EXPECT_FALSE(streamer->TriggerSelected());
    DragFrames(5);  // the drag start ends the tutorial; the next drag performs
    ASSERT_TRUE(streamer->TriggerSelected());
    ASSERT_TRUE(streamer->IsTriggering());
    // Measured from here and not from zero, because the five frames above may already have added
    // progress. The next 50 frames last 1 s and must add 0.1.
    const float start = streamer->Progress();
    DragFrames(50);
    EXPECT_NEAR(streamer->Progress() - start, 50 * kFrame * 0.1, 1e-4);
    EXPECT_TRUE(hands->RightHand()->MovingOnPath());
    input().PointerUp(0, spot);
    Frames(1);
    EXPECT_EQ(stops, 1);  // lifting the finger pauses
    EXPECT_FALSE(streamer->IsTriggering());
    // Re-tapping the active item keeps the armed trigger: the next drag goes on at once.
    TapOn(OnScreen(brush));
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_TRUE(streamer->TriggerSelected());
    // Checked before the pointer goes down again: the tap alone sets the hand moving on its path,
    // while the drag below restores IsTriggering.
    EXPECT_TRUE(hands->RightHand()->MovingOnPath());
    DragFrames(3);
    EXPECT_TRUE(streamer->IsTriggering());
}

TEST_F(StreamerTest, HoldingStillPausesOnlyAfterHalfASecondOfPointerTime) {
    Choose(soap, TriggerType::Scratching);
    DragFrames(5);
    ASSERT_TRUE(streamer->IsTriggering());
    Frames(1);  // still, with about 0.1 s of pointer time
    EXPECT_TRUE(streamer->IsTriggering());
    EXPECT_EQ(stops, 0);
    // Adds 0.5 s to the roughly 0.1 s already counted. Time spent moving counts too, so a single
    // still frame afterwards is enough to pause, while the still frame before this was not.
    DragFrames(25);  // past half a second
    Frames(1);
    EXPECT_FALSE(streamer->IsTriggering());
    EXPECT_EQ(stops, 1);
    // Dragging resumes where it stopped; the clock started again at the pause.
    const float paused = streamer->Progress();
    // Two moving frames and one still one make about 0.06 s. Had the clock kept its old value,
    // that still frame would pause at once.
    DragFrames(2);
    EXPECT_TRUE(streamer->IsTriggering());
    Frames(1);
    EXPECT_TRUE(streamer->IsTriggering());
    EXPECT_GT(streamer->Progress(), paused);
}

TEST_F(StreamerTest, PickingAnotherItemDuringTheTutorialArmsNothingOld) {
    Choose(soap, TriggerType::Tapping);
    // Tapped while the soap's tutorial still plays. Its completion arrives after the mic has
    // become active and must not arm Tapping for the new item.
    TapOn(OnScreen(mic));
    Frames(3);  // the stopped tutorial completes on a later frame
    EXPECT_FALSE(tutorials->IsPlaying());
    EXPECT_FALSE(streamer->TriggerSelected());
    EXPECT_EQ(streamer->ActiveItem(), mic);
    // No trigger was chosen for the mic, so even real dragging must leave progress at exactly
    // zero.
    DragFrames(10);
    EXPECT_FALSE(streamer->IsTriggering());
    EXPECT_EQ(streamer->Progress(), 0.0f);
}

TEST_F(StreamerTest, ThePoseFollowsTheTriggerAndTheItemKind) {
    struct Case {
        BaseItemBehaviour* item;
        TriggerType trigger;
        const char* right;
        const char* left;
        const char* state;
    };
    // The three cases run on one streamer in turn, so each also checks the change from the pose
    // before it. Licking selects the lick targets and Yell; the other two triggers stay in Idle
    // and differ by item kind, mic or ordinary.
    for (const auto& c : {Case{soap, TriggerType::Tapping, "RightHandItemTarget", "LeftHandItemTarget", "Idle"},
                          Case{mic, TriggerType::Scratching, "RightHandMicTarget", "LeftHandMicTarget", "Idle"},
                          Case{brush, TriggerType::Licking, "RightHandLickTarget", "LeftHandLickTarget", "Yell"}}) {
        SCOPED_TRACE(c.state);
        Choose(c.item, c.trigger);
        // Stopping the tutorial completes it and arms the trigger without a drag. The completion
        // comes on a later frame, hence the two frames that follow.
        tutorials->StopActiveTutorial();
        Frames(2);
        ASSERT_TRUE(streamer->TriggerSelected());
        auto* rig = streamer->_polyIk.Get();
        EXPECT_EQ(rig->rightHandTarget->GetTransform().Position(),
                  streamerRoot->Find(c.right)->GetTransform().Position());
        EXPECT_EQ(rig->LeftHandTarget->GetTransform().Position(),
                  streamerRoot->Find(c.left)->GetTransform().Position());
        auto* animator = rig->GetAnimator();
        const auto next = animator->GetNextAnimatorStateInfo(0);
        // During a transition the next state is the destination; outside one its name is empty and
        // the current state counts. Reading only the current state could return the pose being
        // left.
        const auto state = next.name.empty() ? animator->GetCurrentAnimatorStateInfo(0) : next;
        EXPECT_EQ(state.fullPath, std::string("Base Layer.") + c.state);
        // Gives the pose 0.4 s to settle, since the bone is compared with the target within 0.02
        // units and not exactly.
        Frames(20);
        // The IK pass holds the streamer's right hand on its target.
        const auto* hand = animator->GetBoneTransform(engine::HumanBodyBones::RightHand);
        EXPECT_LT(engine::Vector3::Distance(hand->Position(), rig->rightHandTarget->GetTransform().Position()), 0.02f);
    }
}

TEST_F(StreamerTest, ProgressStopsAtOneAndTheSuccessPhotoComesOnceOneFixedStepLater) {
    Choose(soap, TriggerType::Tapping);
    std::int64_t full = 0;
    // At a tenth per second, full progress takes about 10 s, or 500 frames; 700 leaves room for
    // the start and still ends the loop if progress stalls. Dragging a single frame per pass
    // catches the exact frame on which it fills, and zero means not reached yet.
    for (int i = 0; i < 700 && full == 0; ++i) {
        DragFrames(1);
        if (streamer->Progress() >= 1.0f) full = app->Clock().frameCount;
    }
    ASSERT_NE(full, 0);
    EXPECT_EQ(streamer->Progress(), 1.0f);
    EXPECT_TRUE(streamer->HasSucceeded());
    EXPECT_FALSE(streamer->InputEnabled());
    EXPECT_FALSE(streamer->IsTriggering());
    EXPECT_FALSE(hands->IsOn());
    EXPECT_FALSE(tongue->IsOn());
    EXPECT_TRUE(photos.empty());  // not at the moment of success
    // Keeps dragging after success and then lifts the finger, to show that neither brings a second
    // photo nor moves progress away from 1.
    DragFrames(20);
    input().PointerUp(0, spot);
    Frames(5);
    ASSERT_EQ(photos.size(), 1u);
    // The photo comes on the frame right after the one that filled progress.
    EXPECT_EQ(successFrames[0], full + 1);
    const auto* photo = app->Service<engine::TextureRegistry>().Get(photos[0]);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Width(), 64);
    EXPECT_EQ(streamer->Progress(), 1.0f);
}

TEST_F(StreamerTest, TheRigWorksOnlyOnAHumanoid) {
    auto* plain = engine::CreateObject("Plain");
    plain->AddComponent<engine::Animator>();
    auto* rig = plain->AddComponent<PolyIk>();
    Frames(1);
    EXPECT_FALSE(rig->Enabled());
    EXPECT_TRUE(log->ContainsText("The rig needs to be humanoid for this script to work"));
    // The streamer's own rig is the counterpart: it stays enabled, so the check turns off only the
    // plain one.
    EXPECT_TRUE(streamer->_polyIk->Enabled());
}

}  // namespace
