#pragma once
// A player bot that plays through the real input path, as a person would: it looks at what the screen
// shows (the panel, the buttons, the turntable's select button, the progress bar) and answers with pointer
// events only. It picks stream or video, swipes the turntable, buys or selects an item, taps the item in
// the scene, presses a trigger button when the buttons show, drags over the item until the bar is full,
// and claims the coins.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"

namespace Hushvale {
class StreamerBehaviour;
}

namespace app {

class Autoplay : public engine::Component {
public:
    // Paced: waits between moves and moves the finger slowly, so a person can follow; unpaced runs move as
    // soon as the screen allows.
    void SetPaced(bool paced) { _paced = paced; }
    // Where the finger's touches go: by default straight into the pointer dispatch; a window routes them
    // through its own event queue, as a mouse would arrive.
    enum class Touch { Down, Move, Up };
    using Finger = std::function<void(Touch, engine::Vector2)>;
    void SetFinger(Finger finger) { _finger = std::move(finger); }

protected:
    void Update() override;

private:
    enum class Gesture { None, Swipe, Perform };
    void Send(Touch touch, engine::Vector2 at);
    void Click(engine::SceneObject* target);
    void Tap(engine::Vector2 at);
    bool Waited(float seconds);
    // The level's streamer (null between levels).
    Hushvale::StreamerBehaviour* Streamer();
    void ContinueSwipe();
    void ContinuePerform();
    void OnTurntable();
    bool OnPerformance();
    // Where the nth item in view shows on the screen, nearest the middle first (the scene spot when none
    // shows).
    engine::Vector2 ItemSpot(int nth) const;
    // Where the finger goes down to drag over the streamer's picked item: on it where it shows, else on a
    // spot with no other item under the finger (pressing one would pick it instead).
    engine::Vector2 DragSpot();

    bool _paced = true;
    engine::Ref<Hushvale::StreamerBehaviour> _streamer;
    std::int64_t _streamerLookedAt = -1;
    Finger _finger;
    Gesture _gesture = Gesture::None;
    float _waited = 0.0f;
    int _frame = 0;
    int _choices = 0;
    int _triggers = 0;
    // The turntable: swipes this selection step, and the owned item to fall back on.
    int _swipes = 0;
    // The performance: the item was tapped; the bar as it was when it last grew, and how long ago.
    bool _tapped = false;
    bool _triggerChosen = false;
    float _hintWait = -1.0f;  // seconds waited for the drag hint since a trigger was chosen; < 0: not waiting
    int _taps = 0;
    float _lastProgress = 0.0f;
    float _still = 0.0f;
    engine::Vector2 _centre;
    float _angle = 0.0f;
};

}  // namespace app
