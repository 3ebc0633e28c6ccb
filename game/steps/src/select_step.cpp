/*
 * Lets the player choose an item: while active, the step listens to its child items and gives the
 * table its input, and a choice is stored in _selectedItem before the step completes with success.
 */
#include "game/steps/select_step.hpp"

namespace Hushvale {

void SelectStep::Activate() {
    StepBehaviour::Activate();
    for (auto* item : Owner().GetComponentsInChildren<BaseItemBehaviour>())
        _itemSelected.Add(item->OnSelected.Subscribe(this, &SelectStep::OnSelected));
    if (auto* table = _selectBaseBehaviour.Get()) {
        table->RegisterInputs();
        table->OnActivated();
    }
}

void SelectStep::Deactivate() {
    _itemSelected.Clear();
    if (auto* table = _selectBaseBehaviour.Get()) table->UnRegisterInputs();
}

void SelectStep::OnSelected(BaseItemBehaviour* item) {
    _selectedItem = item;
    CompleteGame(true, 0.0f);
}

}  // namespace Hushvale
