#pragma once
// The selection step: the player turns the turntable and picks an item.
#include <vector>

#include "game/actions/base_item_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/step_behaviour.hpp"

namespace Hushvale {

class SelectStep : public StepBehaviour {
public:
    engine::Ref<SelectBaseBehaviour> _selectBaseBehaviour;

    BaseItemBehaviour* SelectedItem() const { return _selectedItem.Get(); }

    void Activate() override;
    void Deactivate() override;

private:
    void OnSelected(BaseItemBehaviour* item);
    engine::Ref<BaseItemBehaviour> _selectedItem;
    std::vector<engine::Ref<BaseItemBehaviour>> _items;
};

}  // namespace Hushvale
