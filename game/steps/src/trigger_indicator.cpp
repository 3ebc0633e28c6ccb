#include "game/steps/trigger_indicator.hpp"

#include <cmath>

#include "game/actions/base_item_behaviour.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/step_controller.hpp"

namespace Hushvale {

void TriggerIndicatorElement::Initialize() {
    if (auto* fill = _fillImage.Get()) fill->SetFillAmount(0.0f);
}

void TriggerIndicatorElement::SetProgress(float value) {
    auto* fill = _fillImage.Get();
    if (fill == nullptr) return;
    const float from = fill->FillAmount();
    _progressTweener.Kill(false);
    engine::Ref<engine::Image> target = fill;
    _progressTweener = engine::Tweens().To(
        fill, [from] { return from; },
        [target](float v) {
            if (auto* f = target.Get()) f->SetFillAmount(v);
        },
        value, std::fabs(from - value) * 0.5f);
}

void TriggerIndicatorBehaviour::Initialize() {
    Toggle(false);
    for (auto* element : {_scratchElement.Get(), _tapElement.Get(), _lickElement.Get()})
        if (element != nullptr) element->Initialize();
    SelectBaseBehaviour::ItemSelected.Subscribe(this, &TriggerIndicatorBehaviour::OnItemSelected);
    StepController::StepStarted.Subscribe(this, &TriggerIndicatorBehaviour::OnStepStarted);
}

void TriggerIndicatorBehaviour::Dispose() {
    SelectBaseBehaviour::ItemSelected.Unsubscribe(this, &TriggerIndicatorBehaviour::OnItemSelected);
    StepController::StepStarted.Unsubscribe(this, &TriggerIndicatorBehaviour::OnStepStarted);
    for (auto* element : {_scratchElement.Get(), _tapElement.Get(), _lickElement.Get()})
        if (element != nullptr) element->Dispose();
}

void TriggerIndicatorBehaviour::Toggle(bool toggle) {
    if (auto* content = _content.Get()) content->SetActive(toggle);
}

void TriggerIndicatorBehaviour::OnStepStarted(StepBehaviour* step) {
    Toggle(dynamic_cast<SelectStep*>(step) != nullptr);
}

void TriggerIndicatorBehaviour::OnItemSelected(BaseItemBehaviour* item) {
    if (item != nullptr && item->Data) SetIndicator(*item->Data);
}

void TriggerIndicatorBehaviour::SetIndicator(const SelectableData& data) {
    if (auto* e = _scratchElement.Get()) e->SetProgress(data.ScratchValue() / 100.0f);
    if (auto* e = _tapElement.Get()) e->SetProgress(data.TapValue() / 100.0f);
    if (auto* e = _lickElement.Get()) e->SetProgress(data.LickValue() / 100.0f);
}

}  // namespace Hushvale
