#pragma once
// The one way into the content managers:
//
//   Nav::Panel()->ChangePanel("InGamePanel");
//   Nav::Popup()->Register(std::make_shared<PopupParams>("RatePopup"));
//   Nav::Overlay()->Open(CommonContentTypes::LoadingOverlay);
//
// Each accessor caches the first live manager of its class found in the scene and searches again once
// that one is destroyed; it returns null when there is none. The caches are class-level state, cleared
// when the application restarts.
#include <chrono>
#include <functional>

#include "engine/object.hpp"
#include "navigation/overlay_manager.hpp"
#include "navigation/panel_manager.hpp"
#include "navigation/popup_manager.hpp"

namespace VantorNavigation {

// Keeps the three managers together on one scene object: when it wakes it adds any that is missing
// there and points its references at them.
class ZelNavigation : public engine::Component {
public:
    engine::Ref<VantorNavigation::PanelManager> PanelManager;
    engine::Ref<VantorNavigation::PopupManager> PopupManager;
    engine::Ref<VantorNavigation::OverlayManager> OverlayManager;

protected:
    void Awake() override;
};

class Nav : public ZelNavigation {
public:
    Nav() = delete;

    static VantorNavigation::PanelManager* Panel();
    static VantorNavigation::PopupManager* Popup();
    static VantorNavigation::OverlayManager* Overlay();

    // The back button: closes a closable popup, then goes back to the main menu; on the main menu two
    // presses less than 1000 ms apart (UTC) quit the application.
    static void HandleEscapeButton();

    // What quitting does. By default the running application is asked to end its frame loop
    // (Application::RequestQuit); tests set their own. Reset on restart.
    static void SetQuitHandler(std::function<void()> quit);

    // Microseconds keep sub-millisecond presses apart and still reach back to the smallest date-time.
    using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;
    static TimePoint LastQuitRequested();
};

}  // namespace VantorNavigation
