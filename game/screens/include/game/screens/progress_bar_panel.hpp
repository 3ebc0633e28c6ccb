#pragma once
// The level's progress bar on screen: a fill image inside content that shows and hides. It is shown
// and filled through LevelProgressBar's class-level Toggle and SetProgress.
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/flow/level_progress_bar.hpp"

namespace Hushvale {

class ProgressBarPanel : public LevelProgressBar {
public:
    engine::Ref<engine::Image> _progressFill;
    engine::Ref<engine::SceneObject> _content;

protected:
    void ToggleInternal(bool on) override;
    void SetProgressInternal(float progress) override;
};

}  // namespace Hushvale
