#include "game/flow/level_progress_bar.hpp"

#include <memory>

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
    // One-shot: the handler removes itself by the id it was given.
    auto id = std::make_shared<engine::HandlerId>();
    *id = _initialized.Subscribe([id, action = std::move(action)] {
        auto run = action;  // this handler may be gone once it is unsubscribed
        _initialized.Unsubscribe(*id);
        run();
    });
}

void LevelProgressBar::Awake() {
    _toggle.Subscribe(this, &LevelProgressBar::ToggleInternal);
    _setProgress.Subscribe(this, &LevelProgressBar::SetProgressInternal);
    ToggleInternal(false);
    g_isInitialized = true;
    _initialized.Raise();
}

void LevelProgressBar::OnDestroy() {
    _toggle.Unsubscribe(this, &LevelProgressBar::ToggleInternal);
    _setProgress.Unsubscribe(this, &LevelProgressBar::SetProgressInternal);
}

}  // namespace Hushvale
