#pragma once
// The level's progress bar as the game drives it: any code shows, hides and fills it through the
// class-level Toggle and SetProgress, even before the bar exists. Calls made before the first bar is
// created are replayed to it, in the order they were made; once a bar has existed, calls while none is
// there are dropped. The bar on screen derives from it and draws what it is told.
#include <functional>

#include "engine/event.hpp"
#include "engine/object.hpp"

namespace Hushvale {

class LevelProgressBar : public engine::Component {
public:
    static void Toggle(bool on);
    static void SetProgress(float progress);
    static bool IsInitialized();

protected:
    LevelProgressBar() = default;
    void Awake() override;
    void OnDestroy() override;
    virtual void ToggleInternal(bool on) = 0;
    virtual void SetProgressInternal(float progress) = 0;

private:
    static void DoAfterInitialized(std::function<void()> action);

    static engine::StaticEvent<> _initialized;
    static engine::StaticEvent<bool> _toggle;
    static engine::StaticEvent<float> _setProgress;

    engine::SubscriptionSet _barHandlers;  // toggle and progress, from Awake to OnDestroy
};

}  // namespace Hushvale
