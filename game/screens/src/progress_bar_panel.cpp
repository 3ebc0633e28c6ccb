/*
 * Lets other code drive the progress bar through static calls, even before the panel has woken.
 * Toggle and SetProgress raise static events that the panel handles in its Internal methods. Calls
 * made too early wait as one-shot handlers on _initialized, which Awake raises once the panel is
 * ready.
 */
#include "game/screens/progress_bar_panel.hpp"

#include <memory>

#include "engine/class_state.hpp"

namespace Hushvale {

engine::StaticEvent<> ProgressBarPanel::_initialized;
engine::StaticEvent<bool> ProgressBarPanel::_toggle;
engine::StaticEvent<float> ProgressBarPanel::_setProgress;

namespace {
bool g_isInitialized = false;
// A global would keep its value over a restart, and calls would then skip the wait for the new
// panel's Awake.
engine::ResetOnRestart g_reset([] { g_isInitialized = false; });
}  // namespace

bool ProgressBarPanel::IsInitialized() { return g_isInitialized; }

void ProgressBarPanel::Toggle(bool on) {
    DoAfterInitialized([on] {
        if (_toggle.HasSubscribers()) _toggle.Raise(on);
    });
}

void ProgressBarPanel::SetProgress(float progress) {
    DoAfterInitialized([progress] {
        if (_setProgress.HasSubscribers()) _setProgress.Raise(progress);
    });
}

void ProgressBarPanel::DoAfterInitialized(std::function<void()> action) {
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

void ProgressBarPanel::Awake() {
    // Both subscriptions come before the raise below, because the waiting calls run inside it and
    // would otherwise find no subscribers.
    _toggle.Subscribe(this, &ProgressBarPanel::ToggleInternal);
    _setProgress.Subscribe(this, &ProgressBarPanel::SetProgressInternal);
    // Hidden before the waiting calls run, so that an early Toggle(true) is not undone.
    ToggleInternal(false);
    g_isInitialized = true;
    _initialized.Raise();
}

void ProgressBarPanel::OnDestroy() {
    _toggle.Unsubscribe(this, &ProgressBarPanel::ToggleInternal);
    _setProgress.Unsubscribe(this, &ProgressBarPanel::SetProgressInternal);
}

void ProgressBarPanel::ToggleInternal(bool on) {
    if (auto* content = _content.Get()) content->SetActive(on);
}

void ProgressBarPanel::SetProgressInternal(float progress) {
    if (auto* fill = _progressFill.Get()) fill->SetFillAmount(progress);
}

}  // namespace Hushvale
