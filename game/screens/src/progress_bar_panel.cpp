/*
 * Shows or hides a progress bar's content and sets its fill, skipping a reference that is unset.
 */
#include "game/screens/progress_bar_panel.hpp"

namespace Hushvale {

void ProgressBarPanel::ToggleInternal(bool on) {
    if (auto* content = _content.Get()) content->SetActive(on);
}

void ProgressBarPanel::SetProgressInternal(float progress) {
    if (auto* fill = _progressFill.Get()) fill->SetFillAmount(progress);
}

}  // namespace Hushvale
