#pragma once
// The selection step: the player turns the turntable and picks an item.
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
    engine::SubscriptionSet _itemSelected;  // the items under the step, while it is active
};

}  // namespace Hushvale
