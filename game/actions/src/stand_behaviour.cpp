/*
 * Keeps the stand's child items hidden until one is chosen, then shows the item whose data has the
 * same Guid and hides the others.
 */
#include "game/actions/stand_behaviour.hpp"

#include <algorithm>

namespace Hushvale {

void StandBehaviour::Initialize() {
    Items = Owner().GetComponentsInChildren<BaseItemBehaviour>(true);
    for (auto* item : Items) item->Owner().SetActive(false);
}

void StandBehaviour::Dispose() {}

void StandBehaviour::SpawnItem(const SelectableData& data) {
    const auto id = data.GetGuid();
    auto matches = [&](const BaseItemBehaviour* item) { return item->Data && item->Data->GetGuid() == id; };
    // An unknown Guid leaves the stand as it is; without this check the loop would hide the item
    // now on show.
    if (std::none_of(Items.begin(), Items.end(), matches)) return;
    for (auto* item : Items) {
        const bool equal = matches(item);
        item->Owner().SetActive(equal);
        item->ToggleEmission(equal);
    }
    PlaySpawnParticle();
}

void StandBehaviour::PlaySpawnParticle() {
    if (auto* particle = _spawnParticle.Get()) particle->Play(true);
}

}  // namespace Hushvale
