#pragma once
// Asks the player to update an outdated build; OK opens the game's store page.
#include "navigation/popup_view.hpp"

namespace Hushvale {

class UpdateRequiredPopup : public VantorNavigation::PopupView {
public:
    void OnOkButtonClicked();
};

}  // namespace Hushvale
