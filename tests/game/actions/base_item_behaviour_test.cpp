/*
 * Checks a shop item's glow, purchase and scale bounce by driving one item and reading the results
 * off its renderer, its transform and the player's data. The setup gives the item a renderer with
 * two material slots, and a second object that shares the body material, so that a change leaking
 * out of the item would show. The glow and bounce tests turn seconds into frames of 1/64 s and
 * sample at chosen moments. The purchase test steps no frames, because selecting acts at once.
 */
#include "game/actions/base_item_behaviour.hpp"

#include <gtest/gtest.h>

#include "actions_fixture.hpp"
#include "engine/material.hpp"
#include "engine/mesh.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"

namespace {

using namespace Hushvale;
using actions_testing::ActionsTest;

class BaseItemBehaviourTest : public ActionsTest {
protected:
    void Started() override {
        ZelStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
        auto data = std::make_shared<SelectableData>();
        data->RefreshGuid();
        data->_name = "Soap";
        data->_cost = 50;
        auto* object = engine::CreateObject("Soap");
        // A scale other than 1 shows that the bounce works relative to the item's own size.
        object->GetTransform().SetLocalScale({2, 2, 2});
        item = object->AddComponent<ItemBehaviour>();
        item->Data = data;
        shared = std::make_shared<engine::Material>("Body");
        name = std::make_shared<engine::Material>("Name");
        renderer = object->AddComponent<engine::MeshRenderer>(engine::Mesh::Box());
        // Slot 0 is the body, whose glow is measured, and slot 1 is the name, which must keep its
        // emission colour.
        renderer->SetSharedMaterials({shared, name});
        item->_models.push_back({renderer, 1, true});
        // Another object sharing the body material must not glow with the item.
        other = engine::CreateObject("Other")->AddComponent<engine::MeshRenderer>(engine::Mesh::Box(), shared);
    }
    // Reads through the renderer, not through the shared member, because switching the glow on
    // gives the renderer its own material copies. Red stands in for the whole colour.
    float Glow() const { return renderer->SharedMaterials()[0]->GetColor("_EmissionColor").r; }

    ItemBehaviour* item = nullptr;
    engine::MeshRenderer* renderer = nullptr;
    engine::MeshRenderer* other = nullptr;
    std::shared_ptr<engine::Material> shared, name;
};

// One cycle: 2 s dark, 1 s brightening to mid-grey, 1 s fading, dark again for 2 s.
TEST_F(BaseItemBehaviourTest, GlowPulsesAfterTwoDarkSecondsAndLeavesTheNameSlotAlone) {
    const auto nameBefore = name->GetColor("_EmissionColor");
    item->ToggleEmission(true);
    EXPECT_NE(renderer->SharedMaterials()[0], shared);  // its own copies
    Frames(64 * 2 - 1);
    EXPECT_FLOAT_EQ(Glow(), 0.0f);
    Frames(64);  // the timer fires on the 2 s frame, then the second up
    EXPECT_NEAR(Glow(), 0.5f, 0.01f);
    Frames(32);
    EXPECT_GT(Glow(), 0.05f);
    EXPECT_LT(Glow(), 0.45f);
    Frames(32);
    EXPECT_NEAR(Glow(), 0.0f, 0.01f);
    Frames(64 + 32);  // resting dark again
    EXPECT_NEAR(Glow(), 0.0f, 0.01f);
    // This brings the total to 447 frames, just under 7 s. The second pulse began to rise at 6 s,
    // so it is now close to its peak of 0.5.
    Frames(64 + 32);
    EXPECT_GT(Glow(), 0.3f);  // the next pulse

    const auto nameAfter = renderer->SharedMaterials()[1]->GetColor("_EmissionColor");
    EXPECT_EQ(nameAfter.r, nameBefore.r);
    EXPECT_EQ(other->SharedMaterials()[0]->GetColor("_EmissionColor").r, shared->GetColor("_EmissionColor").r);
}

TEST_F(BaseItemBehaviourTest, ASecondSwitchOnLeavesTheGlowDark) {
    item->ToggleEmission(true);
    // 160 frames are 2.5 s, half a second into the rise, so the glow is near 0.25 when the second
    // switch-on arrives.
    Frames(64 * 2 + 32);
    EXPECT_GT(Glow(), 0.1f);
    item->ToggleEmission(true);  // a second switch-on, no switch-off between
    EXPECT_FLOAT_EQ(Glow(), 0.0f);
    EXPECT_FALSE(item->IsEmissionOn());
    Frames(64 * 8);
    EXPECT_FLOAT_EQ(Glow(), 0.0f);
    item->ToggleEmission(false);
    item->ToggleEmission(true);
    Frames(64 * 8);
    EXPECT_FLOAT_EQ(Glow(), 0.0f);
}

TEST_F(BaseItemBehaviourTest, BuyingTakesTheCostAndAddsOneInventoryEntry) {
    auto& player = PlayerData::Instance();
    player.SetCurrencyAmount(120);
    // The count is taken beforehand, so the test does not depend on what the inventory holds at
    // the start.
    const auto entries = player.Inventory().Count();
    std::vector<BaseItemBehaviour*> selected;
    int hides = 0;
    item->OnSelected.Subscribe([&](BaseItemBehaviour* i) { selected.push_back(i); });
    BaseItemBehaviour::SelectPanelHideRequested.Subscribe([&] { ++hides; });

    item->Select(true);
    // 120 coins less the cost of 50.
    EXPECT_EQ(player.CurrencyAmount(), 70);
    EXPECT_EQ(player.Inventory().Count(), entries + 1);
    EXPECT_TRUE(player.Inventory().Contains(item->Data->GetGuid().ToString()));
    EXPECT_EQ(selected, std::vector<BaseItemBehaviour*>{item});
    EXPECT_EQ(hides, 1);

    // Choosing an owned item touches neither coins nor inventory.
    item->Select(false);
    EXPECT_EQ(player.CurrencyAmount(), 70);
    EXPECT_EQ(player.Inventory().Count(), entries + 1);
    // Both kinds of selection notify the listener and ask for the panel to hide; the argument
    // decides only whether coins and inventory change.
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(hides, 2);
}

TEST_F(BaseItemBehaviourTest, ScaleBounceRestartsFromTheInitialScale) {
    auto scale = [&] { return item->Owner().GetTransform().LocalScale().x; };
    item->PlayScaleUp();
    Frames(2 + 13);  // 0.03 s back to the start, then most of the 0.2 s rise
    EXPECT_GT(scale(), 2.3f);
    // The item is near its peak here. Taking the current scale as the new base would make the
    // second bounce climb well past 2.4, which is 1.2 times the initial 2.
    item->PlayScaleUp();
    Frames(2);
    EXPECT_NEAR(scale(), 2.0f, 0.01f);
    Frames(12);
    EXPECT_NEAR(scale(), 2.4f, 0.01f);
    Frames(22);
    EXPECT_NEAR(scale(), 2.0f, 1e-3f);
}

}  // namespace
