/*
 * Waits for one of the items below its object to report itself selected, keeps it and completes
 * the step. Activate subscribes to the items before it opens the turntable's input; Deactivate
 * releases both.
 */
#include "game/steps/select_step.hpp"

namespace Hushvale {

void SelectStep::Activate() {
    StepBehaviour::Activate();
    _items.clear();
    for (auto* item : Owner().GetComponentsInChildren<BaseItemBehaviour>()) {
        _items.emplace_back(item);
        item->OnSelected.Subscribe(this, &SelectStep::OnSelected);
    }
    if (auto* table = _selectBaseBehaviour.Get()) {
        table->RegisterInputs();
        table->OnActivated();
    }
}

void SelectStep::Deactivate() {
    // Walks the list stored by Activate; items destroyed since then read as null and are skipped.
    for (auto& item : _items)
        if (auto* i = item.Get()) i->OnSelected.Unsubscribe(this, &SelectStep::OnSelected);
    if (auto* table = _selectBaseBehaviour.Get()) table->UnRegisterInputs();
}

void SelectStep::OnSelected(BaseItemBehaviour* item) {
    _selectedItem = item;
    CompleteGame(true, 0.0f);
}

}  // namespace Hushvale
