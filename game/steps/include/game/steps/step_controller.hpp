#pragma once
// Runs a level's steps one by one behind the fade, once the player has chosen stream or video.
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "game/flow/selectable_data.hpp"
#include "game/steps/step_behaviour.hpp"

namespace Hushvale {

class StepController : public engine::Component {
public:
    static engine::StaticEvent<> Started;
    static engine::StaticEvent<StepBehaviour*> StepStarted;
    static engine::StaticEvent<StepBehaviour*> StepCompleted;  // declared; never raised
    static engine::StaticEvent<bool> Completed;

    // Seconds of real time between a step's activation and the reveal.
    static constexpr float RevealDelay = 0.2f;

    std::vector<StepBehaviour*> _steps;
    std::vector<StepBehaviour*> _streamSteps;
    std::vector<StepBehaviour*> _videoSteps;

    int ProgressCount() const { return static_cast<int>(_steps.size()); }
    StepBehaviour* CurrentStep() const { return _currentStep.Get(); }
    AsmrTypes AsmrType() const { return _asmrType; }
    ThemeTypes ThemeType() const { return _themeType; }

    void Initialize();
    void Dispose();
    void OpenThemeSelectPanel();

protected:
    void OnDestroy() override;

private:
    void SetAsmrType(AsmrTypes asmrType);
    void SetThemeType(ThemeTypes themeType);
    bool StartNextStep();
    StepBehaviour* TryGetNextStep() const;
    void StartStep(StepBehaviour* step);
    void StopCurrentStep();
    void OnFirstStepStarted(StepBehaviour* step);
    void OnStepCompleted(StepBehaviour* step, bool success);
    void RegisterEvents();
    void UnregisterEvents();
    void StopListeningToTypeButtons();

    AsmrTypes _asmrType = AsmrTypes::Stream;
    ThemeTypes _themeType = ThemeTypes::Theme1;
    engine::Ref<StepBehaviour> _currentStep;
    std::vector<engine::Ref<StepBehaviour>> _stepQueue;
    engine::Subscription _asmrTypeSelected;   // from Initialize to Dispose
    engine::Subscription _themeTypeSelected;  // from opening the theme panel to Dispose
    engine::Subscription _firstStepStarted;   // the first step of the chosen list, until it starts
    engine::Subscription _stepCompleted;      // the current step, until it completes or stops
};

}  // namespace Hushvale
