/*
 * Opens the link under a click on the consent text; a click beside any link does nothing.
 */
#include "game/screens/consent_overlay.hpp"

#include "engine/application.hpp"
#include "engine/device.hpp"

namespace Hushvale {

void ConsentOverlay::OnPointerClick(const engine::PointerEventData& e) {
    if (!_linkText) return;
    if (auto link = _linkText->FindLinkAt(e.position)) engine::Device().OpenUrl(*link);
}

}  // namespace Hushvale
