/*
 * Runs a level assembled by hand: one test step, a stand with two items, and a second stand below
 * an inactive object. The fixture builds the tree and records completions, but each test calls
 * Initialize() itself so that it can subscribe or set the player up first. The tests then drive
 * the level through events, the step or the keyboard, and read the results from the recorded
 * fields and the player data.
 */
#include "game/steps/hushvale_level_behaviour.hpp"

#include <gtest/gtest.h>

#include "engine/keyboard.hpp"
#include "engine/render_world.hpp"
#include "engine/time.hpp"
#include "game/actions/stand_behaviour.hpp"
#include "game/flow/confetti_behaviour.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "steps_fixture.hpp"

namespace {

using namespace Hushvale;
using steps_testing::StepsTest;
using steps_testing::TestStep;

class HushvaleLevelBehaviourTest : public StepsTest {
protected:
    // The tree is built below an inactive root that is switched on only after the step list and
    // the particle are assigned, so anything that runs on activation finds them filled in.
    void Started() override {
        StepsTest::Started();
        root = engine::CreateObject("Level");
        root->SetActive(false);
        level = root->AddComponent<HushvaleLevelBehaviour>();
        // With equal bounds the increment has one possible value, so a count of 10 must become
        // exactly 17.
        level->_followerCountIncrementMin = 7;
        level->_followerCountIncrementMax = 7;
        steps = root->AddComponent<StepController>();
        step = engine::CreateObject("Step", root)->AddComponent<TestStep>();
        steps->_streamSteps = {step};
        stand = engine::CreateObject("ItemStand", root)->AddComponent<ItemStandBehaviour>();
        auto* particleObject = engine::CreateObject("Spawn", &stand->Owner());
        particle = particleObject->AddComponent<engine::ParticleSystem>();
        // With automatic play off, a playing particle can only be the work of SpawnItem().
        particle->main.playOnAwake = false;
        stand->_spawnParticle = particle;
        soap = MakeItem(&stand->Owner(), Data("Soap"));
        brush = MakeItem(&stand->Owner(), Data("Brush"));
        auto* hidden = engine::CreateObject("Hidden", root);
        hidden->SetActive(false);
        hiddenStand = engine::CreateObject("MicStand", hidden)->AddComponent<MicrophoneStandBehaviour>();
        MakeItem(&hiddenStand->Owner(), Data("Mic"));
        root->SetActive(true);
        // The follower count is sampled inside the handler, which proves that it had already grown
        // when Completed was raised.
        LevelBehaviour::Completed.Subscribe([this](bool ok) {
            completions.push_back(ok);
            followersAtCompletion = player().FollowerCount();
        });
        ConfettiBehaviour::LaunchBegin.Subscribe([this] { ++confetti; });
    }
    engine::SceneObject* root = nullptr;
    HushvaleLevelBehaviour* level = nullptr;
    StepController* steps = nullptr;
    TestStep* step = nullptr;
    ItemStandBehaviour* stand = nullptr;
    MicrophoneStandBehaviour* hiddenStand = nullptr;
    engine::ParticleSystem* particle = nullptr;
    ItemBehaviour *soap = nullptr, *brush = nullptr;
    std::vector<bool> completions;
    int followersAtCompletion = -1;
    int confetti = 0;
};

// The recorded order shows that Started is raised before the callback passed to Initialize() runs.
// The stand below the inactive object is missing from Stands() and its Items stay empty, while the
// active stand's items are switched off until one is spawned.
TEST_F(HushvaleLevelBehaviourTest, StartsStandsBeforeStepsAndSkipsStandsBelowInactiveObjects) {
    std::vector<std::string> order;
    LevelBehaviour::Started.Subscribe([&] { order.push_back("Started"); });
    level->Initialize([&] { order.push_back("initialized"); });
    EXPECT_EQ(order, (std::vector<std::string>{"Started", "initialized"}));
    EXPECT_EQ(level->Stands(), std::vector<StandBehaviour*>{stand});
    EXPECT_TRUE(hiddenStand->Items.empty());
    EXPECT_FALSE(soap->Owner().ActiveSelf());
    EXPECT_FALSE(brush->Owner().ActiveSelf());
    EXPECT_EQ(engine::RenderWorld::Skybox(), level->_skybox);
}

TEST_F(HushvaleLevelBehaviourTest, FollowersGrowOnceAtCompletionAndCompletedFollowsTwoRealSecondsLater) {
    player().SetFollowerCount(10);
    level->Initialize(nullptr);
    // Stands in for the player's choice of type. Stream selects _streamSteps, the list the fixture
    // filled.
    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Stream);
    FramesUntil([&] { return step->activations == 1 && Clear(); });
    // Stops game time, so the delay measured below can only be running on the real clock.
    engine::Time::SetTimeScale(0.0f);
    step->CompleteGame(true, 0.0f);
    Frames(1);
    EXPECT_EQ(player().FollowerCount(), 17);
    EXPECT_EQ(confetti, 1);
    // Read one frame after the step was completed, which is why the comparison allows two frames
    // either way.
    const double doneAt = app->Clock().realtimeSinceStartup;
    FramesUntil([&] { return !completions.empty(); }, 300);
    EXPECT_NEAR(app->Clock().realtimeSinceStartup - doneAt, 2.0, 2 * kFrame);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(followersAtCompletion, 17);
    // Keeps running after the completion, so a second event or a second growth would show up.
    Frames(200);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(player().FollowerCount(), 17);
}

TEST_F(HushvaleLevelBehaviourTest, DisposeStopsListeningForTheEndOfTheSteps) {
    level->Initialize(nullptr);
    AsmrTypeButton::OnAsmrTypeSelected.Raise(AsmrTypes::Stream);
    level->Dispose();
    // The event is static, so raising it would still reach the level if Dispose() had left the
    // subscription in place. Frames pass before the check because a completion arrives after a
    // delay, not at once.
    StepController::Completed.Raise(true);
    Frames(150);
    EXPECT_TRUE(completions.empty());
}

TEST_F(HushvaleLevelBehaviourTest, SpawnItemShowsOnlyTheMatchingItem) {
    level->Initialize(nullptr);
    // Data that matches no item leaves both items hidden and does not start the particle.
    auto unknown = Data("Unknown");
    stand->SpawnItem(*unknown);
    EXPECT_FALSE(soap->Owner().ActiveSelf());
    EXPECT_FALSE(brush->Owner().ActiveSelf());
    Frames(1);
    EXPECT_FALSE(particle->IsPlaying());

    stand->SpawnItem(*soap->Data);
    EXPECT_TRUE(soap->Owner().ActiveSelf());
    EXPECT_TRUE(soap->IsEmissionOn());
    EXPECT_TRUE(particle->IsPlaying());

    // Choosing the second item must also undo the first, both its visibility and its emission, so
    // one item shows at a time.
    stand->SpawnItem(*brush->Data);
    EXPECT_FALSE(soap->Owner().ActiveSelf());
    EXPECT_FALSE(soap->IsEmissionOn());
    EXPECT_TRUE(brush->Owner().ActiveSelf());
    EXPECT_TRUE(brush->IsEmissionOn());
}

TEST_F(HushvaleLevelBehaviourTest, DeveloperKeysAddCoinsAndFinishTheLevel) {
    level->Initialize(nullptr);
    player().SetCurrencyAmount(5);
    auto& keys = app->Service<engine::Keyboard>();
    // The key is held over one frame so that the level's update can see it, then released. One
    // press adds 10000 once: 5 becomes 10005 even though two frames ran.
    keys.Press(engine::KeyCode::M);
    Frames(1);
    keys.Release(engine::KeyCode::M);
    Frames(1);
    EXPECT_EQ(player().CurrencyAmount(), 10005);
    // Ends the level as won although no type was chosen in this test. The event comes later, so
    // the test waits for it.
    keys.Press(engine::KeyCode::N);
    Frames(1);
    keys.Release(engine::KeyCode::N);
    FramesUntil([&] { return !completions.empty(); }, 300);
    EXPECT_EQ(completions, std::vector<bool>{true});
}

}  // namespace
