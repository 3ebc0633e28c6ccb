/*
 * Fades an image in to cover the screen and out again to uncover it, with a callback at the end of
 * each fade. Both directions finish a fade still running on the image before they start their own.
 * The first component to wake is kept as the shared instance, and a later one destroys its own
 * object.
 */
#include "game/flow/crossfade_behaviour.hpp"

#include "engine/class_state.hpp"
#include "engine/log.hpp"
#include "engine/ui_tweens.hpp"

namespace Hushvale {

namespace {
engine::Ref<CrossfadeBehaviour>& Slot() {
    static engine::Ref<CrossfadeBehaviour> slot;
    static engine::ResetOnRestart reset([] { slot.Reset(); });
    return slot;
}
}  // namespace

CrossfadeBehaviour* CrossfadeBehaviour::Instance() { return Slot().Get(); }

void CrossfadeBehaviour::Awake() {
    if (!_triggered) Owner().SetActive(false);
    if (!Slot()) {
        Slot() = this;
    } else if (Slot().Get() != this) {
        engine::Destroy(&Owner());
    }
}

// The color found at first access becomes the covered color, so this has to run before any fade
// alters the image. The uncovered color is the same one with alpha 0.
engine::Image* CrossfadeBehaviour::Image() {
    if (_image == nullptr) {
        _image = GetComponent<engine::Image>();
        if (_image != nullptr) {
            _openColor = _image->color;
            _closeColor = _openColor;
            _closeColor.a = 0.0f;
        }
    }
    return _image;
}

engine::Tween CrossfadeBehaviour::BeginTransition(Action transitionActiveCallback) {
    engine::Log::Record(engine::LogChannel::Info, "Begin TRANSITION");
    auto* image = Image();
    if (image == nullptr) {
        engine::Log::Error("The fade has no image; the screen is not covered.");
        // Still called, so a caller that loads under the cover goes on without it.
        if (transitionActiveCallback) transitionActiveCallback();
        return {};
    }
    // A fade still running jumps to its end first, its callback included.
    engine::Tweens().KillTweensOf(image, true);
    image->color = _closeColor;
    // Set before the activation, so an Awake triggered by it does not switch the object off again.
    // Both follow the kill, because completing an interrupted EndTransition deactivates the
    // object.
    _triggered = true;
    Owner().SetActive(true);
    auto tween = engine::DOColor(image, _openColor, CrossfadeIn);
    tween.SetEase(engine::Ease::Linear).SetUpdate(true);
    tween.OnComplete([cb = std::move(transitionActiveCallback)] {
        if (cb) cb();
    });
    return tween;
}

engine::Tween CrossfadeBehaviour::EndTransition(Action transitionCompleteCallback) {
    engine::Log::Record(engine::LogChannel::Info, "End TRANSITION");
    auto* image = Image();
    if (image == nullptr) {
        if (transitionCompleteCallback) transitionCompleteCallback();
        return {};
    }
    // Finishing a running cover puts the alpha at its covered value before the duration below is
    // read from it. An alpha of 0.5 gives half of CrossfadeOut.
    engine::Tweens().KillTweensOf(image, true);
    // A partly covered screen clears proportionally faster.
    auto tween = engine::DOColor(image, _closeColor, CrossfadeOut * image->color.a);
    tween.SetEase(engine::Ease::Linear).SetUpdate(true);
    // If the component is gone by the end of the fade, only the deactivation is skipped; the
    // callback still runs.
    engine::Ref<CrossfadeBehaviour> self(this);
    tween.OnComplete([self, cb = std::move(transitionCompleteCallback)] {
        if (auto* fade = self.Get()) fade->Owner().SetActive(false);
        if (cb) cb();
    });
    return tween;
}

}  // namespace Hushvale
