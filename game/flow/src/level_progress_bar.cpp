/*
 * Lets static callers drive a bar that may not exist yet: requests pass through
 * DoAfterInitialized, which runs them at once or parks them on _initialized until Awake raises it.
 */
#include "game/flow/level_progress_bar.hpp"

#include "engine/class_state.hpp"

namespace Hushvale {

engine::StaticEvent<> LevelProgressBar::_initialized;
engine::StaticEvent<bool> LevelProgressBar::_toggle;
engine::StaticEvent<float> LevelProgressBar::_setProgress;

namespace {
bool g_isInitialized = false;
engine::ResetOnRestart g_reset([] { g_isInitialized = false; });
}  // namespace

bool LevelProgressBar::IsInitialized() { return g_isInitialized; }

void LevelProgressBar::Toggle(bool on) {
    DoAfterInitialized([on] {
        // With nobody subscribed the request is dropped, not kept for later.
        if (_toggle.HasSubscribers()) _toggle.Raise(on);
    });
}

void LevelProgressBar::SetProgress(float progress) {
    DoAfterInitialized([progress] {
        if (_setProgress.HasSubscribers()) _setProgress.Raise(progress);
    });
}

void LevelProgressBar::DoAfterInitialized(std::function<void()> action) {
    if (g_isInitialized) {
        action();
        return;
    }
    _initialized.SubscribeOnce(std::move(action));
}

void LevelProgressBar::Awake() {
    _barHandlers.Add(_toggle.Subscribe(this, &LevelProgressBar::ToggleInternal));
    _barHandlers.Add(_setProgress.Subscribe(this, &LevelProgressBar::SetProgressInternal));
    // Hidden before the parked requests run, so an early Toggle(true) still wins.
    ToggleInternal(false);
    // Set before the raise, so a request made by a parked action runs directly.
    g_isInitialized = true;
    _initialized.Raise();
}

void LevelProgressBar::OnDestroy() { _barHandlers.Clear(); }

}  // namespace Hushvale
