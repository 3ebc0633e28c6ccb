#pragma once
// A player bot that plays through the real input path: it clicks the type buttons and the select
// button, swipes the turntable, taps an item, picks a trigger and drags over the scene while the streamer performs.
#include "engine/object.hpp"

namespace app {

class Autoplay : public engine::Component {
protected:
    void Update() override;

private:
    enum class Phase { Idle, Swiping, Dragging };
    void Click(engine::SceneObject* target);
    bool Waited(float seconds);

    Phase _phase = Phase::Idle;
    float _waited = 0.0f;
    int _swipeFrame = 0;
    int _choices = 0;
    int _swipes = 0;
};

}  // namespace app
