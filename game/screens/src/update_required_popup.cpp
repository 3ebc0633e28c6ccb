/*
 * Opens the store page when the popup's OK button is clicked.
 */
#include "game/screens/update_required_popup.hpp"

#include "gm/vor_gm.hpp"

namespace Hushvale {

void UpdateRequiredPopup::OnOkButtonClicked() { VantorGM::VorGm::OpenStorePage(); }

}  // namespace Hushvale
