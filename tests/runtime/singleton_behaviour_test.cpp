/*
 * Exercises the per-class instance slot of SingletonBehaviour: how it fills, when OnAwake runs,
 * and what empties it. Components are placed on scene objects, read back through Instance(), and
 * frames are ticked where a destruction has to complete. The awakes counter on ScoreBoard shows
 * whether setup ran once, twice or not at all.
 */
#include "runtime/singleton_behaviour.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/runtime_fixture.hpp"

namespace hushvale_singleton_test {

class ScoreBoard : public VantorUtilities::SingletonBehaviour<ScoreBoard> {
public:
    int awakes = 0;

protected:
    void OnAwake() override { ++awakes; }
};

// Created before the score board in the same activation, and reads it from its own Awake.
class EarlyReader : public engine::Component {
public:
    // Stays null, with awakesSeen at -1, if Awake never ran or found no instance; a count of 0
    // would mean the board was found but not yet set up.
    ScoreBoard* seen = nullptr;
    int awakesSeen = -1;

protected:
    void Awake() override {
        seen = ScoreBoard::Instance();
        awakesSeen = seen != nullptr ? seen->awakes : -1;
    }
};

// No test creates one, so its lookup has nothing to find.
class NeverPlaced : public VantorUtilities::SingletonBehaviour<NeverPlaced> {
protected:
    void OnAwake() override {}
};

}  // namespace hushvale_singleton_test

namespace {

using engine::LogChannel;
using hushvale_singleton_test::EarlyReader;
using hushvale_singleton_test::NeverPlaced;
using hushvale_singleton_test::ScoreBoard;

class SingletonBehaviourTest : public testing_support::RuntimeTest {};

TEST_F(SingletonBehaviourTest, ReadBeforeItsOwnAwakeSetsItUpThenAndOnlyThen) {
    auto* object = engine::CreateObject("Controllers");
    // Inactive while components are added, so that neither wakes until both exist; otherwise the
    // reader would look for a board that is not there yet.
    object->SetActive(false);
    auto* reader = object->AddComponent<EarlyReader>();
    auto* board = object->AddComponent<ScoreBoard>();
    object->SetActive(true);  // the reader wakes first

    EXPECT_EQ(reader->seen, board);
    EXPECT_EQ(reader->awakesSeen, 1) << "OnAwake ran inside the first read";
    EXPECT_EQ(board->awakes, 1) << "its own Awake does not run OnAwake again";
    EXPECT_EQ(ScoreBoard::Instance(), board);
    EXPECT_EQ(board->awakes, 1);
}

TEST_F(SingletonBehaviourTest, ASecondComponentDestroysItsOwnObject) {
    auto* first = engine::CreateObject("First")->AddComponent<ScoreBoard>();
    auto* secondObject = engine::CreateObject("Second");
    secondObject->AddComponent<ScoreBoard>();
    // A Ref turns false once its object is destroyed, where the raw pointer would dangle.
    engine::Ref<engine::SceneObject> second(secondObject);
    Frames(1);

    EXPECT_FALSE(second) << "the duplicate's object is gone";
    EXPECT_TRUE(first->IsAlive());
    EXPECT_EQ(ScoreBoard::Instance(), first);
    EXPECT_EQ(first->awakes, 1);
    EXPECT_EQ(LinesOn(LogChannel::Error), 0u);
}

TEST_F(SingletonBehaviourTest, MissingInstanceIsReportedEvenWithTheDebugSwitchOff) {
    // The fixture switched the logger on at start, so it has to be turned off here.
    VantorUtilities::VorLog::SetDebugModeOn(false);
    EXPECT_EQ(NeverPlaced::Instance(), nullptr);
    EXPECT_TRUE(log->Contains(
        LogChannel::Error,
        "An instance of hushvale_singleton_test::NeverPlaced is needed in the scene, but there is none."));
}

TEST_F(SingletonBehaviourTest, SlotEmptiesWhenItsComponentIsDestroyedAndRefills) {
    auto* first = engine::CreateObject("First")->AddComponent<ScoreBoard>();
    engine::Destroy(&first->Owner());
    EXPECT_EQ(ScoreBoard::Instance(), first) << "a pending destruction still answers";
    Frames(1);
    // Drops earlier lines so that the single error counted below comes from the next read.
    log->Clear();

    EXPECT_EQ(ScoreBoard::Instance(), nullptr);
    EXPECT_EQ(LinesOn(LogChannel::Error), 1u);

    // The new board takes the emptied slot and is not treated as a duplicate; its own OnAwake runs
    // once.
    auto* next = engine::CreateObject("Next")->AddComponent<ScoreBoard>();
    EXPECT_EQ(ScoreBoard::Instance(), next);
    EXPECT_EQ(next->awakes, 1);
}

TEST_F(SingletonBehaviourTest, RestartEmptiesTheSlot) {
    // Not owned by any scene, so it outlives the restart: only the reset can empty the slot.
    auto loose = std::make_unique<ScoreBoard>();
    // The board sits on no scene object, so the slot is filled by hand.
    ScoreBoard::SetInstance(loose.get());
    ASSERT_EQ(ScoreBoard::Instance(), loose.get());

    Restart();
    EXPECT_EQ(ScoreBoard::Instance(), nullptr);
}

}  // namespace
