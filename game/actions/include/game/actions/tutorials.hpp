#pragma once
// Small animated hand pictures with a caption that show the player what to do next, and the
// controller that plays one of them at a time and tells the caller when the gesture was done.
#include <functional>
#include <string>
#include <vector>

#include "engine/subscription.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "runtime/serializable_dictionary.hpp"
#include "runtime/singleton_behaviour.hpp"

namespace Hushvale {

// Key of the controller's dictionary. BuildTutorials registers one picture per value, so a new
// value needs an entry there too.
enum class TutorialType { Tap = 0, Drag = 1, Hold = 2 };

class TutorialBase : public engine::Component {
public:
    engine::Ref<engine::SceneObject> HandImage;
    engine::Ref<engine::Text> Text;
    float SpeedMultiplier = 1.0f;
    bool IsClicked = false;

    virtual void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier);
    virtual void OnFinish() { IsClicked = true; }

protected:
    engine::SceneObject* Hand() const;
    void OnDestroy() override;

    engine::Subscription _gesture;  // the input the picture waits for, from Animate to that gesture
};

class TapTutorial : public TutorialBase {
public:
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;

private:
    void OnPointerDown(engine::Vector2 position);
    engine::Vector3 _initialScale{1, 1, 1};
};

class DragTutorial : public TutorialBase {
public:
    // Points of the drag gesture in order; BuildTutorials adds them from left to right, at x -120,
    // 0 and 120.
    std::vector<engine::Ref<engine::SceneObject>> _pathTransforms;
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;

private:
    void OnDragBegin(engine::Vector3 position);
};

class HoldTutorial : public TutorialBase {
public:
    engine::Ref<engine::SceneObject> holdPoint;
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;

private:
    void OnPointerDown(engine::Vector2 position);
    engine::Vector3 _initialScale{1, 1, 1};
    engine::Sequence _sequence;
};

class TutorialController : public VantorUtilities::SingletonBehaviour<TutorialController> {
public:
    VantorUtilities::SerializableDictionary<TutorialType, engine::Ref<TutorialBase>> _tutorialDictionary;

    void Play(TutorialType type, std::function<void()> onComplete, const std::string& text, float speedMultiplier);
    void StopActiveTutorial();
    // Depends on the Ref alone, not on whether the picture's IsClicked is set.
    bool IsPlaying() const { return static_cast<bool>(_activeTutorial); }
    TutorialBase* ActiveTutorial() const { return _activeTutorial.Get(); }
    // How often a tutorial was asked for, refused ones included.
    int PlayCount() const { return _plays; }

protected:
    // A tutorial never outlives the level it was shown in.
    void OnAwake() override;

private:
    void OnLevelEnded(bool isSuccess);

    engine::Ref<TutorialBase> _activeTutorial;
    engine::Subscription _levelEnded;
    int _plays = 0;
};

}  // namespace Hushvale
