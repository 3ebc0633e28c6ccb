/*
 * Gives the program one place to reach the panel, popup and overlay managers, and handles the
 * escape button. The managers are looked up on first use and cached in a shared NavState, which is
 * replaced with a fresh one on restart. ZelNavigation makes sure its own object carries the three
 * managers.
 */
#include "navigation/nav.hpp"

#include <string>

#include "engine/application.hpp"
#include "engine/class_state.hpp"
#include "engine/time.hpp"
#include "runtime/date_time_extensions.hpp"

namespace VantorNavigation {
namespace {

template <class Manager>
Manager* Cached(engine::Ref<Manager>& slot) {
    // An empty slot is searched for again on the next call, so a manager that appears later, or
    // replaces a destroyed one, is still found. Without a current application there is nothing to
    // search and the result is null.
    if (!slot) slot = engine::Application::HasCurrent() ? engine::FindFirstObjectOfType<Manager>() : nullptr;
    return slot.Get();
}

struct NavState {
    engine::Ref<PanelManager> _panel;
    engine::Ref<PopupManager> _popup;
    engine::Ref<OverlayManager> _overlay;
    Nav::TimePoint _lastQuitRequested = VantorUtilities::DateTimeExtensions::MinValue;
    std::function<void()> _quit;
};

// Function-local, so the reset is registered before the state can ever be filled.
NavState& State() {
    static NavState state;
    static engine::ResetOnRestart reset([] { state = NavState{}; });
    return state;
}

void QuitApplication() {
    // Works on a copy, so the handler may replace itself while it runs.
    if (auto quit = State()._quit) {
        quit();
    } else if (engine::Application::HasCurrent()) {
        engine::Application::Current().RequestQuit();
    }
}

}  // namespace

void ZelNavigation::Awake() {
    auto& object = Owner();
    PanelManager = object.GetComponent<VantorNavigation::PanelManager>();
    // A component already on the object is reused; one is added only where it is absent.
    if (!PanelManager) PanelManager = object.AddComponent<VantorNavigation::PanelManager>();
    PopupManager = object.GetComponent<VantorNavigation::PopupManager>();
    if (!PopupManager) PopupManager = object.AddComponent<VantorNavigation::PopupManager>();
    OverlayManager = object.GetComponent<VantorNavigation::OverlayManager>();
    if (!OverlayManager) OverlayManager = object.AddComponent<VantorNavigation::OverlayManager>();
}

VantorNavigation::PanelManager* Nav::Panel() { return Cached(State()._panel); }
VantorNavigation::PopupManager* Nav::Popup() { return Cached(State()._popup); }
VantorNavigation::OverlayManager* Nav::Overlay() { return Cached(State()._overlay); }

void Nav::SetQuitHandler(std::function<void()> quit) { State()._quit = std::move(quit); }

Nav::TimePoint Nav::LastQuitRequested() { return State()._lastQuitRequested; }

void Nav::HandleEscapeButton() {
    if (auto* popups = Popup()) {
        if (PopupView* popup = popups->ActivePopupView(); popup != nullptr && popup->CloseButton) popups->Close();
    }
    auto* panels = Panel();
    PanelView* panel = panels != nullptr ? panels->ActivePanelView() : nullptr;
    if (panel == nullptr) return;
    // Away from the main menu, escape leads back to it and does not count toward quitting.
    if (panel->ContentType != CommonContentTypes::MainMenuPanel) {
        panels->ChangePanel(CommonContentTypes::MainMenuPanel);
        return;
    }
    const auto now = std::chrono::floor<std::chrono::microseconds>(engine::Time::UtcNow());
    auto& state = State();
    // Quitting takes two presses on the main menu within a second. A second press after 600 ms
    // quits; after 1200 ms, or exactly 1000 ms, it is recorded as a new first press.
    if (now - state._lastQuitRequested < std::chrono::milliseconds(1000)) {
        QuitApplication();
    } else {
        state._lastQuitRequested = now;
    }
}

}  // namespace VantorNavigation
