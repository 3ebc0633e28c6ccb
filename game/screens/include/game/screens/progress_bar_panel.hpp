#pragma once
// The level's progress bar. Any code drives it through the class-level Toggle and SetProgress, even
// before the bar exists: calls made before the first bar is created are replayed to it, in the order
// they were made; once a bar has existed, calls while none is there are dropped.
#include <functional>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class ProgressBarPanel : public engine::Component {
public:
    engine::Ref<engine::Image> _progressFill;
    engine::Ref<engine::SceneObject> _content;

    static void Toggle(bool on);
    static void SetProgress(float progress);
    static bool IsInitialized();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static void DoAfterInitialized(std::function<void()> action);
    void ToggleInternal(bool on);
    void SetProgressInternal(float progress);

    static engine::StaticEvent<> _initialized;
    static engine::StaticEvent<bool> _toggle;
    static engine::StaticEvent<float> _setProgress;
};

}  // namespace Hushvale
