#pragma once
// The small panel of three bars that shows, during item selection, how strongly the highlighted item
// responds to scratching, tapping and licking.
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class BaseItemBehaviour;
class StepBehaviour;

class TriggerIndicatorElement : public engine::Component {
public:
    engine::Ref<engine::Image> _fillImage;

    void Initialize();
    void Dispose() { _progressTweener.Kill(false); }
    // Moves the bar from where it stands now; a full bar takes 0.5 s.
    void SetProgress(float value);

private:
    engine::Tween _progressTweener;
};

class TriggerIndicatorBehaviour : public engine::Component {
public:
    engine::Ref<engine::SceneObject> _content;
    engine::Ref<TriggerIndicatorElement> _scratchElement;
    engine::Ref<TriggerIndicatorElement> _tapElement;
    engine::Ref<TriggerIndicatorElement> _lickElement;

    void Initialize();
    void Dispose();
    void Toggle(bool toggle);
    void SetIndicator(const SelectableData& data);

protected:
    void Awake() override { Initialize(); }
    void OnDestroy() override { Dispose(); }

private:
    void OnStepStarted(StepBehaviour* step);
    void OnItemSelected(BaseItemBehaviour* item);
    engine::Subscription _itemSelected;
    engine::Subscription _stepStarted;
};

}  // namespace Hushvale
