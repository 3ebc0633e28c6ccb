#include "game/steps/select_base_behaviour.hpp"

#include <gtest/gtest.h>

#include "engine/camera.hpp"
#include "game/actions/input_controller.hpp"
#include "game/stream/camera_controller.hpp"
#include "steps_fixture.hpp"

namespace {

using namespace Hushvale;
using steps_testing::StepsTest;

class SelectBaseBehaviourTest : public StepsTest {
protected:
    void Started() override {
        StepsTest::Started();
        auto* cameraObject = engine::CreateObject("Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->GetTransform().SetPosition({0, 1, -3});
        cameraObject->AddComponent<engine::Camera>();
        auto* tableObject = engine::CreateObject("Turntable");
        tableObject->SetActive(false);
        // Four items round the centre: at -z, +x, +z, -x.
        const engine::Vector3 at[] = {{0, 0, -0.3f}, {0.3f, 0, 0}, {0, 0, 0.3f}, {-0.3f, 0, 0}};
        for (int i = 0; i < 4; ++i) items.push_back(MakeItem(tableObject, Data("Item" + std::to_string(i)), at[i]));
        items[2]->Data = Data("Priced", 1, 50);
        table = tableObject->AddComponent<SelectBaseBehaviour>();
        tableObject->SetActive(true);
        SelectBaseBehaviour::ItemSelected.Subscribe([this](BaseItemBehaviour* i) { selected.push_back(i); });
        SelectBaseBehaviour::Turned.Subscribe([this](BaseItemBehaviour*) { ++turns; });
        table->RegisterInputs();
        table->OnActivated();
    }
    void Swipe(float dx, bool pressFirst = true) {
        if (pressFirst) InputController::PointerDown.Raise(engine::Vector2{400, 300});
        for (int i = 1; i <= 5; ++i)
            InputController::Dragging.Raise(engine::Vector2{400 + dx * i, 300}, engine::Vector2{dx, 0});
    }
    engine::Vector3 FrontOf(BaseItemBehaviour* item) { return item->Owner().GetTransform().Position(); }
    SelectBaseBehaviour* table = nullptr;
    std::vector<BaseItemBehaviour*> items;
    std::vector<BaseItemBehaviour*> selected;
    int turns = 0;  // touches that turned the table (its tick), not the opening's selection
};

TEST_F(SelectBaseBehaviourTest, FreeItemsAreOwnedFromTheStart) {
    auto& inventory = player().Inventory();
    EXPECT_TRUE(inventory.Contains(items[0]->Data->GetGuid().ToString()));
    EXPECT_FALSE(inventory.Contains(items[2]->Data->GetGuid().ToString()));
}

TEST_F(SelectBaseBehaviourTest, EachTouchTurnsOneItemAndTheEndsWrapAround) {
    ASSERT_EQ(selected, std::vector<BaseItemBehaviour*>{items[0]});
    Swipe(-30);  // left: the next item, however long the drag
    EXPECT_EQ(table->SelectedItemIndex(), 1);
    Swipe(-30, false);  // no new touch: nothing
    EXPECT_EQ(table->SelectedItemIndex(), 1);
    Swipe(-30);
    Swipe(-30);
    EXPECT_EQ(table->SelectedItemIndex(), 3);
    Swipe(-30);  // past the last: the first
    EXPECT_EQ(table->SelectedItemIndex(), 0);
    Swipe(30);  // right from the first: the last
    EXPECT_EQ(table->SelectedItemIndex(), 3);
    EXPECT_EQ(selected.size(), 6u);
    EXPECT_EQ(selected.back(), items[3]);
    EXPECT_EQ(turns, 5);
}

TEST_F(SelectBaseBehaviourTest, TheChosenItemEndsTowardsTheCameraSide) {
    Swipe(-30);  // the item at +x
    // Forty frames are 0.8 s, enough for the turn to end. The item starts at (0.3, 0, 0) and must
    // arrive at (0, 0, -0.3), the place nearest the camera.
    Frames(40);
    const auto p = FrontOf(items[1]);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, -0.3f, 1e-3f);
    // Items turn to face the camera about the vertical.
    const auto forward = items[1]->Owner().GetTransform().Forward();
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    // The camera stands at z = -3, so an item in front that faces it looks along -z.
    EXPECT_LT(forward.z, -0.9f);
    // A turn interrupted by the next one still ends on the newest choice.
    Swipe(-30);
    Frames(5);
    // Only 0.1 s after the turn to item 2 began, this swipe goes back to item 1.
    Swipe(30);
    Frames(40);
    EXPECT_NEAR(FrontOf(items[1]).z, -0.3f, 1e-3f);
}

TEST_F(SelectBaseBehaviourTest, UnregisteredInputsTurnNothing) {
    table->UnRegisterInputs();
    Swipe(-30);
    EXPECT_EQ(table->SelectedItemIndex(), 0);
}

}  // namespace
