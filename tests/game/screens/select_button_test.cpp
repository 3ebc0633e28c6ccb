/*
 * Checks what a select button shows for an item and what a click on it does to the player's coins
 * and inventory. The fixture wires a button by hand and records the picks it reports. Each test
 * first sets the player's level, coins and inventory, then passes an item to SetButton and reads
 * the result from the label, coin icon and button. Player level comes before ownership, and
 * ownership before price.
 */
#include "game/screens/select_button.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/actions/base_item_behaviour.hpp"
#include "screens_fixture.hpp"

namespace {

using namespace Hushvale;
using screens_testing::ScreensTest;

class SelectButtonTest : public ScreensTest {
protected:
    void Started() override {
        ScreensTest::Started();
        auto* panel = engine::CreateObject("SelectButton");
        // Kept inactive until all its references are assigned, so the component does not wake up
        // with empty fields.
        panel->SetActive(false);
        auto* text = engine::CreateObject("Text", panel);
        text->AddComponent<engine::RectTransform>();
        auto* coin = engine::CreateObject("Coin", panel);
        auto* name = engine::CreateObject("Name", panel);
        button = panel->AddComponent<SelectButton>();
        button->_text = text->AddComponent<engine::Text>();
        button->_coinIcon = coin->AddComponent<engine::Image>();
        button->_itemText = name->AddComponent<engine::Text>();
        button->_button = panel->AddComponent<engine::Button>();
        panel->SetActive(true);
        // The event belongs to the class, not to one button, and passes on the item that was
        // picked.
        SelectButton::ItemSelected.Subscribe([this](BaseItemBehaviour* i) { picked.push_back(i); });
    }
    Hushvale::PlayerData& player() { return data(); }
    // An item for sale at cost coins from player level level.
    static ItemBehaviour* MakeItem(engine::SceneObject* parent, const std::string& name, int level, int cost) {
        auto d = std::make_shared<SelectableData>();
        // Gives the item an identity of its own; its text form is the key under which the
        // inventory stores ownership.
        d->RefreshGuid();
        d->_name = name;
        d->_requiredLevel = level;
        d->_cost = cost;
        auto* item = engine::CreateObject(name, parent)->AddComponent<ItemBehaviour>();
        item->Data = std::move(d);
        return item;
    }
    std::string Text() const { return button->_text->text; }
    engine::Vector2 TextAt() const { return button->_text->GetRectTransform()->anchoredPosition; }
    bool Clickable() const { return button->_button->Interactable(); }
    bool Coin() const { return button->_coinIcon->Owner().ActiveSelf(); }
    SelectButton* button = nullptr;
    std::vector<BaseItemBehaviour*> picked;
};

TEST_F(SelectButtonTest, ShowsLockOwnedOrPriceState) {
    struct Case {
        const char* what;
        int playerLevel, coins, required, cost;
        bool owned;
        std::string text;
        bool clickable, coin;
        engine::Vector2 at;
    };
    // The prices test the exact limit: 99 coins cannot buy an item for 100, but 100 coins can. The
    // label sits 20 units to the right only when the coin is shown beside it.
    const std::vector<Case> cases = {
        {"locked whatever price or ownership", 2, 9999, 3, 100, true, "Requires Level 3", false, false, {0, 0}},
        {"owned", 3, 0, 3, 100, true, "SELECT", true, false, {0, 0}},
        {"too dear", 1, 99, 1, 100, false, "100", false, true, {20, 0}},
        {"affordable", 1, 100, 1, 100, false, "100", true, true, {20, 0}},
    };
    auto* root = engine::CreateObject("Items");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player().SetPlayerLevel(c.playerLevel);
        player().SetCurrencyAmount(c.coins);
        auto* item = MakeItem(root, "Jar", c.required, c.cost);
        // A new item with a new key is made for each case, so ownership from an earlier one does
        // not carry over.
        if (c.owned) player().Inventory().Add(item->Data->GetGuid().ToString());
        button->SetButton(item);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Clickable(), c.clickable);
        EXPECT_EQ(Coin(), c.coin);
        EXPECT_EQ(TextAt(), c.at);
        EXPECT_EQ(button->_itemText->text, "Jar");
        // In the locked case the item is in the inventory, yet InInventory is expected to be
        // false, because the level lock is decided first.
        EXPECT_EQ(button->InInventory(), c.text == "SELECT");
    }
}

TEST_F(SelectButtonTest, ClickingBuysWhatIsNotOwnedOnceAndReportsThePick) {
    player().SetCurrencyAmount(150);
    auto* item = MakeItem(engine::CreateObject("Items"), "Mug", 1, 100);
    int onSelected = 0;
    item->OnSelected.Subscribe([&](BaseItemBehaviour*) { ++onSelected; });
    button->SetButton(item);
    button->_button->onClick.Raise();
    // 150 coins less the price of 100.
    EXPECT_EQ(player().CurrencyAmount(), 50);
    EXPECT_TRUE(player().Inventory().Contains(item->Data->GetGuid().ToString()));
    // The item's own event and the button's class-wide event each report the same click once.
    EXPECT_EQ(onSelected, 1);
    EXPECT_EQ(picked, std::vector<BaseItemBehaviour*>{item});

    button->SetButton(item);  // now owned: picking again costs nothing
    EXPECT_EQ(Text(), "SELECT");
    button->_button->onClick.Raise();
    EXPECT_EQ(player().CurrencyAmount(), 50);
    // The second click takes no coins but is still reported as a pick.
    EXPECT_EQ(picked.size(), 2u);
}

}  // namespace
