#pragma once
// Owns the two hands: switches them on and off, applies group operations and, while they perform,
// pops a success word every _lickLimit seconds on behalf of a random hand.
#include "engine/event.hpp"
#include "game/actions/hand_behaviour.hpp"
#include "game/actions/trigger_performer.hpp"
#include "runtime/serializable_dictionary.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

class HandsController : public VantorUtilities::SingletonBehaviour<HandsController>, public TriggerPerformer {
public:
    VantorUtilities::SerializableDictionary<HandType, engine::Ref<HandBehaviour>> _hands;
    float _lickLimit = 3.0f;

    HandBehaviour* LeftHand() const;
    HandBehaviour* RightHand() const;

    void Initialize();
    void Toggle(bool b) override;
    void Dispose();
    void ReleaseHands();
    void Pause() override;
    void Resume() override;
    void StopPath();
    void OnGameCompleted() override { _lickStarted = false; }

    // As the performer of the hand kinds: the left hand goes to its point, the right one to its point
    // and reports the arrival; performing walks both along the kind's paths.
    void Get(BaseItemBehaviour& item, const TriggerKind& kind, std::function<void()> onArrived) override;
    void Perform(BaseItemBehaviour& item, const TriggerKind& kind) override;
    void Release() override { ReleaseHands(); }
    void Stop() override;

    bool IsOn() const { return _on; }
    bool LickStarted() const { return _lickStarted; }
    float LickTime() const { return _lickTime; }
    // Success words popped so far (shown only while the in-game panel is up).
    int WordsShot() const { return _wordsShot; }

protected:
    void OnAwake() override { Initialize(); }
    void Update() override;
    void OnDestroy() override { Dispose(); }

private:
    HandBehaviour* Hand(HandType type) const;

    float _lickTime = 0.0f;
    bool _lickStarted = false;
    bool _on = false;
    int _wordsShot = 0;
};

// Where the success words appear: the in-game screen shows a random word when asked. Raised only
// while the in-game panel is the active one; the position is where the word came from on screen.
struct SuccessWords {
    // What the panel that shows the words (the in-game panel) derives from, so it can be told apart.
    class Screen {
    public:
        virtual ~Screen() = default;
    };

    static engine::StaticEvent<engine::Vector2> HandWordShot;
    static engine::StaticEvent<engine::Vector2> LevelWordShot;
    // True when the navigation's active panel is the in-game panel.
    static bool InGamePanelActive();
};

}  // namespace Hushvale
