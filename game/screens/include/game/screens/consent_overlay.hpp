#pragma once
// The consent screen: its text carries links (privacy policy, terms) that open outside the game.
#include "engine/ui.hpp"
#include "engine/ui_events.hpp"
#include "navigation/overlay_view.hpp"

namespace Hushvale {

class ConsentOverlay : public VantorNavigation::OverlayView, public engine::IPointerClickHandler {
public:
    engine::Ref<engine::Text> _linkText;

    void OnOkButtonClicked() {}
    // Opens the link under the pointer, if any, with the device's opener.
    void OnPointerClick(const engine::PointerEventData& e) override;
};

}  // namespace Hushvale
