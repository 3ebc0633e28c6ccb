#pragma once
// The full-screen fade around level loads and step changes. One live instance, reachable as Instance().
#include <functional>

#include "engine/object.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class CrossfadeBehaviour : public engine::Component {
public:
    using Action = std::function<void()>;

    // Seconds to cover the screen, and to reveal it from full cover.
    float CrossfadeIn = 0.35f;
    float CrossfadeOut = 0.35f;

    static CrossfadeBehaviour* Instance();

    // Covers the screen from clear; the callback runs once it is fully covered.
    engine::Tween BeginTransition(Action transitionActiveCallback);
    // Reveals the screen; the callback runs once it is clear and the fade object is hidden.
    engine::Tween EndTransition(Action transitionCompleteCallback);

    // The full-screen image on this object, found on first use; its authored colour is the cover.
    engine::Image* Image();

protected:
    void Awake() override;

private:
    engine::Image* _image = nullptr;
    engine::Color _openColor;
    engine::Color _closeColor;
    bool _triggered = false;
};

}  // namespace Hushvale
