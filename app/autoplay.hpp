#pragma once
// A player bot that plays through the real input path: it clicks the type buttons and the select
// button, swipes the turntable and holds a finger on the scene while the streamer performs.
#include "engine/object.hpp"

namespace app {

class Autoplay : public engine::Component {
public:
    // Paced: waits between moves so a person can follow; unpaced runs move as soon as the screen allows.
    void SetPaced(bool paced) { _paced = paced; }

protected:
    void Update() override;

private:
    enum class Phase { Idle, Swiping, Holding };
    void Click(engine::SceneObject* target);
    bool Waited(float seconds);

    bool _paced = true;
    Phase _phase = Phase::Idle;
    float _waited = 0.0f;
    int _swipeFrame = 0;
    int _choices = 0;
    int _swipes = 0;
};

}  // namespace app
