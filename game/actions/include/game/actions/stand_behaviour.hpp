#pragma once
// Display spots of a level: the item stand and the microphone stand show the item the player chose.
#include <vector>

#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class StandBehaviour : public engine::Component {
public:
    engine::Ref<engine::ParticleSystem> _spawnParticle;
    std::vector<BaseItemBehaviour*> Items;

    // Finds every item below the stand (inactive ones too) and hides them.
    virtual void Initialize();
    virtual void Dispose();
    // Shows the item with the identifier of data (and highlights it); nothing when no item has it.
    void SpawnItem(const SelectableData& data);
    virtual void PlaySpawnParticle();

protected:
    StandBehaviour() = default;
};

class ItemStandBehaviour : public StandBehaviour {};
class MicrophoneStandBehaviour : public StandBehaviour {};

}  // namespace Hushvale
