#include "game/screens/recording_panel.hpp"

#include "engine/tween.hpp"
#include "engine/ui_tweens.hpp"

namespace Hushvale {

void RecordingPanel::ToggleRecording(bool on) {
    Owner().SetActive(on);
    auto* text = _text.Get();
    if (text == nullptr) return;
    if (on) {
        // Colour channels far above full read as white; only the alpha visibly blinks.
        engine::DOColor(text, engine::Color{255, 255, 255, 0.5f}, 1.0f).SetLoops(-1, engine::LoopType::Yoyo);
    } else {
        engine::Tweens().KillTweensOf(text, false);
    }
}

}  // namespace Hushvale
