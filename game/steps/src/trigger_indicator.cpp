/*
 * Shows an item's scratching, tapping and licking values as bars that glide to their new fill.
 * ItemSelected supplies the values and StepStarted decides the visibility, both from Initialize
 * until Dispose. The bars are reached through one table, so setup, updates and disposal go through
 * the same elements.
 */
#include "game/steps/trigger_indicator.hpp"

#include <cmath>

#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/steps/select_step.hpp"
#include "game/steps/step_controller.hpp"

namespace Hushvale {

namespace {
// The indicator's bars and the kinds they show; a kind without a bar is not shown here.
struct KindBar {
    TriggerType type;
    engine::Ref<TriggerIndicatorElement> TriggerIndicatorBehaviour::*bar;
};
// Each row ties a kind to the member holding its bar; a further bar needs a row here to be
// initialised, filled and disposed.
constexpr KindBar kBars[] = {{TriggerType::Scratching, &TriggerIndicatorBehaviour::_scratchElement},
                             {TriggerType::Tapping, &TriggerIndicatorBehaviour::_tapElement},
                             {TriggerType::Licking, &TriggerIndicatorBehaviour::_lickElement}};
}  // namespace

void TriggerIndicatorElement::Initialize() {
    if (auto* fill = _fillImage.Get()) fill->SetFillAmount(0.0f);
}

void TriggerIndicatorElement::SetProgress(float value) {
    auto* fill = _fillImage.Get();
    if (fill == nullptr) return;
    const float from = fill->FillAmount();
    // The old tween is stopped first, since two would write the same fill. The new one starts from
    // the amount on display, so an interrupted bar moves on without a jump.
    _progressTweener.Kill(false);
    engine::Ref<engine::Image> target = fill;
    _progressTweener = engine::Tweens().To(
        fill, [from] { return from; },
        [target](float v) {
            // The image can be destroyed before the tween ends, in which case the update is
            // skipped.
            if (auto* f = target.Get()) f->SetFillAmount(v);
        },
        value, std::fabs(from - value) * 0.5f);
}

void TriggerIndicatorBehaviour::Initialize() {
    Toggle(false);
    for (const auto& b : kBars)
        if (auto* element = (this->*b.bar).Get()) element->Initialize();
    _itemSelected = SelectBaseBehaviour::ItemSelected.Subscribe(this, &TriggerIndicatorBehaviour::OnItemSelected);
    _stepStarted = StepController::StepStarted.Subscribe(this, &TriggerIndicatorBehaviour::OnStepStarted);
}

void TriggerIndicatorBehaviour::Dispose() {
    _itemSelected.Reset();
    _stepStarted.Reset();
    for (const auto& b : kBars)
        if (auto* element = (this->*b.bar).Get()) element->Dispose();
}

void TriggerIndicatorBehaviour::Toggle(bool toggle) {
    if (auto* content = _content.Get()) content->SetActive(toggle);
}

void TriggerIndicatorBehaviour::OnStepStarted(StepBehaviour* step) {
    // Starting a step of another type hides the indicator again.
    Toggle(dynamic_cast<SelectStep*>(step) != nullptr);
}

void TriggerIndicatorBehaviour::OnItemSelected(BaseItemBehaviour* item) {
    if (item != nullptr && item->Data) SetIndicator(*item->Data);
}

void TriggerIndicatorBehaviour::SetIndicator(const SelectableData& data) {
    // The data holds percentages and the bar takes a fraction, so 75 fills it to 0.75.
    for (const auto& b : kBars)
        if (auto* element = (this->*b.bar).Get()) element->SetProgress(data.*TriggerKindOf(b.type).value / 100.0f);
}

}  // namespace Hushvale
