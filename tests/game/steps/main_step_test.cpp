/*
 * Follows a main step from activation to completion: the tutorial, the live camera, the item on
 * its stand and the condition for finishing. The fixture builds two steps that share the stands
 * and the streamer but have cameras of their own. The tests activate a step and then raise the
 * static events of the streamer, the select button and the social media panel in place of the real
 * game.
 */
#include "game/steps/main_step.hpp"

#include <gtest/gtest.h>

#include "engine/virtual_camera.hpp"
#include "game/actions/tutorials.hpp"
#include "game/screens/select_button.hpp"
#include "steps_fixture.hpp"

namespace {

using namespace Hushvale;
using steps_testing::StepsTest;

class MainStepTest : public StepsTest {
protected:
    void Started() override {
        StepsTest::Started();
        tutorials = engine::CreateObject("Tutorials")->AddComponent<TutorialController>();
        auto* root = engine::CreateObject("Level");
        // Kept inactive until both steps have their cameras, stands and streamer, so nothing is
        // activated half wired.
        root->SetActive(false);
        auto camera = [&](const char* name) {
            return engine::CreateObject(name, root)->AddComponent<engine::VirtualCamera>();
        };
        itemStand = engine::CreateObject("ItemStand", root)->AddComponent<ItemStandBehaviour>();
        micStand = engine::CreateObject("MicStand", root)->AddComponent<MicrophoneStandBehaviour>();
        soap = MakeItem(&itemStand->Owner(), Data("Soap"));
        mic = MakeItem<MicrophoneBehaviour>(&micStand->Owner(), Data("Mic"));
        streamer = engine::CreateObject("Streamer", root)->AddComponent<StreamerBehaviour>();
        // Loops over the addresses of the two member pointers, so that assigning through *step
        // fills first and second themselves.
        for (auto** step : {&first, &second}) {
            *step = engine::CreateObject("Main", root)->AddComponent<VideoMainStep>();
            (*step)->_camera = camera("StepCam");
            (*step)->_itemStand = itemStand;
            (*step)->_microphoneStand = micStand;
            (*step)->_itemTriggerCam = camera("ItemCam");
            (*step)->_micTriggerCam = camera("MicCam");
            (*step)->_streamer = streamer;
        }
        engine::CreateObject("Director", root)->AddComponent<CameraController>();
        root->SetActive(true);
        itemStand->Initialize();
        micStand->Initialize();
        first->Initialize();
    }
    // Asks the registry on every call, so each check sees the camera that is live at that moment.
    engine::VirtualCamera* Live() { return engine::VirtualCameraRegistry::Current().Live(); }
    TutorialController* tutorials = nullptr;
    ItemStandBehaviour* itemStand = nullptr;
    MicrophoneStandBehaviour* micStand = nullptr;
    ItemBehaviour* soap = nullptr;
    MicrophoneBehaviour* mic = nullptr;
    StreamerBehaviour* streamer = nullptr;
    VideoMainStep *first = nullptr, *second = nullptr;
};

// The shown flag belongs to the player, not to the step, so a different step activated later finds
// it set and the play count stays at 1.
TEST_F(MainStepTest, TheTapTutorialPlaysOnTheFirstMainStepEverOnly) {
    first->Activate();
    EXPECT_TRUE(player().InitialTutorialShown());
    EXPECT_EQ(tutorials->PlayCount(), 1);
    EXPECT_TRUE(streamer->InputEnabled());
    EXPECT_EQ(Live(), first->_camera.Get());
    second->Activate();
    EXPECT_EQ(tutorials->PlayCount(), 1);
}

TEST_F(MainStepTest, TheStreamersChoicePicksTheTriggerCameraAndThePlayersPickGoesOnItsStand) {
    first->Activate();
    StreamerBehaviour::ItemSelected.Raise(mic);
    EXPECT_EQ(Live(), first->_micTriggerCam.Get());
    // A null choice selects the item camera, so only the microphone leads to the microphone
    // camera.
    StreamerBehaviour::ItemSelected.Raise(nullptr);
    EXPECT_EQ(Live(), first->_itemTriggerCam.Get());

    // The pick is routed by the item: the microphone appears on its own stand and leaves the soap
    // hidden, then the soap appears on the item stand.
    SelectButton::ItemSelected.Raise(mic);
    EXPECT_TRUE(mic->Owner().ActiveSelf());
    EXPECT_FALSE(soap->Owner().ActiveSelf());
    SelectButton::ItemSelected.Raise(soap);
    EXPECT_TRUE(soap->Owner().ActiveSelf());
}

// The order matters here: reactions count only after the success, which also switches the
// streamer's input off. IsCompleted() turns true at once, while the Completed event follows in a
// later frame.
TEST_F(MainStepTest, TheStepCompletesAfterTheSuccessAndTheReactions) {
    first->Activate();
    bool done = false;
    // Stores the event's own result, so done proves both that the event was raised and that it
    // reported success.
    first->Completed.Subscribe([&](StepBehaviour*, bool ok) { done = ok; });
    SocialMediaPanel::ReactionsCompleted.Raise();  // not listening before the success
    Frames(2);
    EXPECT_FALSE(done);
    StreamerBehaviour::Succeeded.Raise(engine::kNoTexture);
    EXPECT_FALSE(streamer->InputEnabled());
    SocialMediaPanel::ReactionsCompleted.Raise();
    EXPECT_TRUE(first->IsCompleted());
    EXPECT_FALSE(done);  // raised from a later update, never inside the call
    Frames(2);
    EXPECT_TRUE(done);
    // The event is static and outlives the step, so a subscription left behind would still be
    // called in later steps.
    EXPECT_FALSE(SocialMediaPanel::ReactionsCompleted.HasSubscribers());
}

}  // namespace
