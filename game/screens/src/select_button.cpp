/*
 * Drives one button that either selects an owned item or offers it for its cost. SetButton works
 * out the state for an item and remembers whether it is owned; a later click reaches Select, which
 * uses that remembered state.
 */
#include "game/screens/select_button.hpp"

#include "game/flow/player_data.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> SelectButton::ItemSelected;

void SelectButton::Awake() {
    if (auto* button = _button.Get()) _click = button->onClick.Subscribe([this] { Select(); });
}

void SelectButton::OnDestroy() { _click.Reset(); }

void SelectButton::SetButton(BaseItemBehaviour* item) {
    _itemBehaviour = item;
    auto* text = _text.Get();
    auto* button = _button.Get();
    if (auto* name = _itemText.Get()) name->text = item != nullptr && item->Data ? item->Data->Name() : "";
    // Defaults come first, because the early returns below change only what differs in their case.
    if (auto* icon = _coinIcon.Get()) icon->Owner().SetActive(false);
    if (button != nullptr) button->SetInteractable(true);
    _inInventory = false;
    if (text != nullptr) text->GetRectTransform()->anchoredPosition = {0, 0};
    if (item == nullptr || !item->Data) return;

    const auto& data = *item->Data;
    auto& player = PlayerData::Instance();
    // Reaching the level exactly is enough: with a required level of 5, level 4 is locked and
    // level 5 goes on.
    if (player.PlayerLevel() < data.RequiredLevel()) {
        if (text != nullptr) text->text = "Requires Level " + std::to_string(data.RequiredLevel());
        if (button != nullptr) button->SetInteractable(false);
        return;
    }
    if (player.Inventory().Contains(data.GetGuid().ToString())) {
        _inInventory = true;
        if (text != nullptr) text->text = "SELECT";
        return;
    }
    // An amount equal to the cost still enables the button.
    if (button != nullptr) button->SetInteractable(player.CurrencyAmount() >= data.Cost());
    if (auto* icon = _coinIcon.Get()) icon->Owner().SetActive(true);
    if (text != nullptr) {
        text->text = std::to_string(data.Cost());
        // Room for the coin icon.
        text->GetRectTransform()->anchoredPosition = {20, 0};
    }
}

void SelectButton::Select() {
    auto* item = _itemBehaviour.Get();
    if (item == nullptr) return;
    // The argument is true when the item was not in the inventory at the last SetButton call.
    item->Select(!_inInventory);
    ItemSelected.Raise(item);
}

}  // namespace Hushvale
