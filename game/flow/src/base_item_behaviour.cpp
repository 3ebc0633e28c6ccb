/*
 * Handles one item on the board: it lights the item's materials, plays a short pop and settles a
 * purchase. SelectOnBoard only raises a static event with the item; Select does the actual work,
 * so listeners decide what lies between the two.
 */
#include "game/flow/base_item_behaviour.hpp"

#include "engine/mesh_renderer.hpp"
#include "engine/tween.hpp"
#include "game/flow/player_data.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> BaseItemBehaviour::SelectOnBoardRequested;
engine::StaticEvent<> BaseItemBehaviour::SelectPanelHideRequested;

// Passing true to the search is what lets renderers on inactive children follow along too; empty
// material slots are skipped.
void BaseItemBehaviour::ToggleEmission(bool on) {
    _emission = on;
    for (auto* renderer : Owner().GetComponentsInChildren<engine::MeshRenderer>(true)) {
        for (const auto& material : renderer->Materials()) {
            if (!material) continue;
            if (on) {
                material->EnableKeyword("_EMISSION");
                material->SetColor("_EmissionColor", engine::Color{0.25f, 0.22f, 0.12f, 1});
            } else {
                material->DisableKeyword("_EMISSION");
            }
        }
    }
}

void BaseItemBehaviour::SelectOnBoard() { SelectOnBoardRequested.Raise(this); }

void BaseItemBehaviour::Select(bool addToInventory) {
    if (addToInventory && Data) {
        auto& player = PlayerData::Instance();
        player.SetCurrencyAmount(player.CurrencyAmount() - Data->Cost());
        const auto id = Data->GetGuid().ToString();
        if (!player.Inventory().Contains(id)) player.Inventory().Add(id);
    }
    // Raised after the payment and inventory change, so listeners already see the new balance.
    OnSelected.Raise(this);
    SelectPanelHideRequested.Raise();
}

void BaseItemBehaviour::PlayScaleUp() {
    auto* object = &Owner();
    // Finishing a running pop first brings the scale back to rest; reading it mid-pop would make
    // repeated calls grow the item. From 1 it goes to 1.15 and back in 0.3 seconds.
    engine::Tweens().KillTweensOf(object, true);
    const auto scale = object->GetTransform().LocalScale();
    engine::Tweens().Scale(object, scale * 1.15f, 0.15f).SetLoops(2, engine::LoopType::Yoyo);
}

}  // namespace Hushvale
