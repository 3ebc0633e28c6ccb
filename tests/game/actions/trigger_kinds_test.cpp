/*
 * Checks the table that ties each trigger type to its label, key, place on the bar and performer,
 * and then that the table really drives the performers. The table tests need no application. The
 * others build hands, a tongue and an item with an anchor and a path per kind, then go through
 * fetching a performer, sending it to the item, performing and stopping.
 */
#include "game/actions/trigger_kinds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "actions_fixture.hpp"
#include "game/actions/action_models.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/tongue_controller.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;
using actions_testing::ExpectNear;

TEST(TriggerKindTableTest, ButtonsAndDesignerFilesKeepTheirNamesAndTheBarItsOrder) {
    struct Case {
        TriggerType type;
        const char* label;
        const char* key;
        int slot;
    };
    for (const auto& c :
         {Case{TriggerType::Tapping, "Tap", "tap", 0}, Case{TriggerType::Scratching, "Scratch", "scratch", 1},
          Case{TriggerType::Licking, "Lick", "lick", 2}}) {
        SCOPED_TRACE(c.label);
        // Must stay a reference: the bar is compared by address below, and a copy would fail that
        // check.
        const auto& kind = TriggerKindOf(c.type);
        EXPECT_EQ(kind.type, c.type);
        EXPECT_STREQ(kind.label, c.label);
        EXPECT_STREQ(kind.key, c.key);
        EXPECT_EQ(kind.slot, c.slot);
        EXPECT_EQ(TriggerKindsOnBar()[static_cast<std::size_t>(c.slot)], &kind);
    }
}

TEST(TriggerKindTableTest, EveryKindGivesTheAnchorsItsPerformerUses) {
    for (const auto& kind : kTriggerKinds) {
        SCOPED_TRACE(kind.label);
        // Compared as two truth values, so it fails both when the performer's anchors are missing
        // and when another performer's are filled in.
        EXPECT_EQ(kind.handData != nullptr, kind.performedBy == TriggerPerformerId::Hands);
        EXPECT_EQ(kind.tongueData != nullptr, kind.performedBy == TriggerPerformerId::Tongue);
    }
}

// The hands and the tongue beside an item with an anchor of its own for every kind.
class TriggerKindsTest : public ActionsTest {
protected:
    void Started() override {
        hands = BuildHands(nullptr, {0.4f, -0.3f, -1}, {-0.4f, -0.3f, -1});
        tongue = BuildTongue(nullptr, {0, -0.3f, -1});
        hands->Toggle(true);
        tongue->Toggle(true);
        auto* object = engine::CreateObject("Item");
        item = object->AddComponent<ItemBehaviour>();
        float x = -0.2f;
        for (const auto& kind : kTriggerKinds) {
            // Neighbouring anchors stand 0.2 apart, far more than the 0.001 tolerance, so going to
            // the wrong kind's anchor cannot pass.
            item->Anchors[kind.key] = Anchor(std::string(kind.key) + "Anchor", {x, 0.1f, 0}, object);
            item->Paths[kind.key] = {{x - 0.05f, 0.1f, 0}, {x + 0.05f, 0.1f, 0}};
            x += 0.2f;
        }
    }

    HandsController* hands = nullptr;
    TongueController* tongue = nullptr;
    ItemBehaviour* item = nullptr;
};

TEST_F(TriggerKindsTest, EachKindSendsItsPerformerToItsOwnAnchorAndStartsItsMotion) {
    struct Case {
        TriggerType type;
        bool byHands;
        HandAnimationType animation;
    };
    // Licking comes last, after the hands' kinds.
    for (const auto& c : {Case{TriggerType::Tapping, true, HandAnimationType::Tap},
                          Case{TriggerType::Scratching, true, HandAnimationType::Scratch},
                          Case{TriggerType::Licking, false, HandAnimationType::Idle}}) {
        const auto& kind = TriggerKindOf(c.type);
        SCOPED_TRACE(kind.label);
        auto* performer = kind.Performer();
        // The cast gives both branches a common type; the two controller pointers do not convert
        // to each other.
        ASSERT_EQ(performer, c.byHands ? static_cast<TriggerPerformer*>(hands) : tongue);
        bool arrived = false;
        performer->Get(*item, kind, [&] { arrived = true; });
        // The longest approach is 0.8 s, about 52 frames, so 60 cover either performer.
        Frames(60);  // the hands turn for 0.3 s and move for 0.5 s, the tongue moves for 0.5 s
        EXPECT_TRUE(arrived);
        auto* mover = c.byHands ? &hands->RightHand()->Owner() : &tongue->Tongue()->Owner();
        ExpectNear(mover->GetTransform().Position(), item->Anchors[kind.key]->GetTransform().Position());

        item->Perform(c.type);
        // Checked both ways: the chosen performer moves and the other stays still.
        EXPECT_EQ(hands->RightHand()->MovingOnPath(), c.byHands);
        EXPECT_EQ(tongue->Tongue()->_splashParticle->IsPlaying(), !c.byHands);
        EXPECT_EQ(hands->LeftHand()->CurrentAnimation(), c.animation);
        // Stops both performers, not just the one in use. The licking case expects hands that are
        // off their path and idle, which would fail if scratching were still running.
        for (auto* each : LiveTriggerPerformers()) each->Stop();
        Frames(40);
    }
}

}  // namespace
