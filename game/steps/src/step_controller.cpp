/*
 * Plays a chosen list of steps one after another. Initialize waits for a type choice; SetAsmrType
 * then picks the steps, queues them and starts the first, and later starts come from
 * OnStepCompleted or SetThemeType. A step stays at the head of _stepQueue while it runs and is
 * removed on completion. Completed is raised with true when no step is left, or with false as soon
 * as one fails.
 */
#include "game/steps/step_controller.hpp"

#include <algorithm>

#include "engine/tween.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "game/steps/theme_type_button.hpp"
#include "navigation/nav.hpp"

namespace Hushvale {

engine::StaticEvent<> StepController::Started;
engine::StaticEvent<StepBehaviour*> StepController::StepStarted;
engine::StaticEvent<StepBehaviour*> StepController::StepCompleted;
engine::StaticEvent<bool> StepController::Completed;

void StepController::Initialize() {
    _asmrTypeSelected = AsmrTypeButton::OnAsmrTypeSelected.Subscribe(this, &StepController::SetAsmrType);
}

void StepController::Dispose() {
    UnregisterEvents();
    StopListeningToTypeButtons();
    for (auto* step : _steps) step->Dispose();
}

void StepController::OnDestroy() { StopListeningToTypeButtons(); }

void StepController::StopListeningToTypeButtons() {
    _asmrTypeSelected.Reset();
    _themeTypeSelected.Reset();
}

void StepController::SetAsmrType(AsmrTypes asmrType) {
    _asmrType = asmrType;
    if (asmrType == AsmrTypes::Stream) {
        _steps = _streamSteps;
    } else if (asmrType == AsmrTypes::Video) {
        _steps = _videoSteps;
    }
    for (auto* step : _steps) step->Initialize();
    for (auto* step : _steps) _stepQueue.emplace_back(step);
    // Must come before StartNextStep: without a crossfade the first step is activated inside that
    // call, and a later subscription could miss its Started event.
    RegisterEvents();
    StartNextStep();
}

void StepController::SetThemeType(ThemeTypes themeType) {
    _themeType = themeType;
    // For Stream the theme is just stored; for the other types this choice is what moves the
    // sequence on.
    if (_asmrType != AsmrTypes::Stream) StartNextStep();
}

bool StepController::StartNextStep() {
    auto* step = TryGetNextStep();
    if (step == nullptr) return false;
    StopCurrentStep();
    StartStep(step);
    return true;
}

StepBehaviour* StepController::TryGetNextStep() const {
    // A step destroyed under the controller reads as absent and ends the list.
    return _stepQueue.empty() ? nullptr : _stepQueue.front().Get();
}

void StepController::StopCurrentStep() {
    auto* current = _currentStep.Get();
    if (current == nullptr) return;
    // Unsubscribed before Deactivate, so a completion raised while the step shuts down does not
    // advance the queue.
    _stepCompleted.Reset();
    current->Deactivate();
}

void StepController::StartStep(StepBehaviour* step) {
    engine::Ref<StepController> self(this);
    engine::Ref<StepBehaviour> target(step);
    // Runs once the screen is covered, or at once without a crossfade. The controller or the step
    // may be destroyed in the meantime, so both are held as Refs and checked.
    auto covered = [self, target] {
        auto* controller = self.Get();
        auto* s = target.Get();
        if (controller == nullptr || s == nullptr) return;
        // Raised before Activate so that listeners are ready for what the step does there:
        // SelectStep selects its first item during activation.
        StepStarted.Raise(s);
        controller->_currentStep = s;
        s->Activate();
        controller->_stepCompleted = s->Completed.Subscribe(controller, &StepController::OnStepCompleted);
        // Leaves the new step RevealDelay to settle behind the cover. The callback captures
        // nothing, so it does not depend on the controller still existing.
        engine::Tweens().DelayedCall(
            RevealDelay,
            [] {
                if (auto* fade = CrossfadeBehaviour::Instance()) fade->EndTransition(nullptr);
            },
            true);
    };
    if (auto* fade = CrossfadeBehaviour::Instance()) {
        fade->BeginTransition(covered);
    } else {
        covered();
    }
}

void StepController::OnFirstStepStarted(StepBehaviour* /*step*/) {
    // Drops its own subscription, so Started is raised once for the run.
    _firstStepStarted.Reset();
    Started.Raise();
}

void StepController::OnStepCompleted(StepBehaviour* step, bool success) {
    _stepCompleted.Reset();
    auto it = std::find_if(_stepQueue.begin(), _stepQueue.end(), [step](const auto& s) { return s.Get() == step; });
    if (it != _stepQueue.end()) _stepQueue.erase(it);
    // A failure ends the run here and leaves the remaining steps in the queue unstarted.
    if (!success) {
        Completed.Raise(false);
        return;
    }
    if (!StartNextStep()) Completed.Raise(true);
}

void StepController::OpenThemeSelectPanel() {
    if (auto* panels = VantorNavigation::Nav::Panel())
        if (auto* panel = dynamic_cast<InGamePanel*>(panels->ActivePanelView())) panel->ToggleThemeTypePanel(true);
    _themeTypeSelected = ThemeTypeButton::OnThemeTypeSelected.Subscribe(this, &StepController::SetThemeType);
}

void StepController::RegisterEvents() {
    if (_steps.empty()) return;
    _firstStepStarted = _steps[0]->Started.Subscribe(this, &StepController::OnFirstStepStarted);
}

void StepController::UnregisterEvents() {
    _firstStepStarted.Reset();
    _stepCompleted.Reset();
}

}  // namespace Hushvale
