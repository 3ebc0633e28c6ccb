/*
 * Plays the tap, drag and hold tutorials, each an animated hand that waits for the player's
 * matching gesture. TutorialController allows one at a time: Play looks up the type and calls
 * Animate, which starts the hand's loop and subscribes to an InputController event. The gesture
 * handler calls OnFinish, and a wait on IsClicked then hides the picture, kills the hand's tweens
 * and runs the completion callback. The end of a level finishes the active tutorial through
 * OnFinish as well.
 */
#include "game/actions/tutorials.hpp"

#include "engine/log.hpp"
#include "game/actions/input_controller.hpp"
#include "game/flow/in_game_controller.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

namespace {
const char* TypeName(TutorialType type) {
    switch (type) {
        case TutorialType::Tap: return "Tap";
        case TutorialType::Drag: return "Drag";
        case TutorialType::Hold: return "Hold";
    }
    return "Unknown";
}

// The point at fraction t of the way along straight segments between the points.
engine::Vector2 PointAlong(const std::vector<engine::Vector2>& points, float t) {
    float total = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) total += engine::Vector2::Distance(points[i - 1], points[i]);
    // The fraction is turned into a distance and used up segment by segment. For (0,0), (10,0),
    // (10,30) and t = 0.5 the total is 40 and left is 20; the first segment takes 10, and the
    // other 10 is a third of the second, giving (10,10).
    float left = t * total;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float d = engine::Vector2::Distance(points[i - 1], points[i]);
        // Two equal neighbouring points make a segment of length zero, which is skipped to avoid
        // dividing by it.
        if (left <= d && d > 0.0f) return engine::Vector2::Lerp(points[i - 1], points[i], left / d);
        left -= d;
    }
    // Reached with a single point, with points that all coincide, or when rounding leaves a little
    // over. The list must not be empty, which the caller checks.
    return points.back();
}
}  // namespace

engine::SceneObject* TutorialBase::Hand() const { return HandImage.Get(); }

void TutorialBase::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    // A tutorial can be played again, and a flag left from the last run would end the new one at
    // once.
    IsClicked = false;
    Owner().SetActive(true);
    SpeedMultiplier = speedMultiplier;
    // An empty text keeps the caption already there.
    if (!text.empty())
        if (auto* caption = Text.Get()) caption->text = text;
    engine::Ref<TutorialBase> self = this;
    // The wait also ends when the tutorial object is gone. onComplete is still called then, so
    // whoever started the tutorial learns that it is over.
    VantorUtilities::CoroutineController::DoAfterCondition([self] { return !self || self->IsClicked; },
                                                           [self, onComplete = std::move(onComplete)] {
                                                               if (auto* me = self.Get()) {
                                                                   me->Owner().SetActive(false);
                                                                   if (auto* hand = me->Hand())
                                                                       engine::Tweens().KillTweensOf(hand, true);
                                                               }
                                                               if (onComplete) onComplete();
                                                           });
}

void TapTutorial::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    // The speed is applied to the tween below, not in the base: a multiplier of 2 shortens each
    // shrink from 0.6 to 0.3 seconds.
    TutorialBase::Animate(std::move(onComplete), text, 1.0f);
    if (auto* hand = Hand()) {
        hand->GetTransform().SetLocalScale(_initialScale);
        engine::Tweens()
            .Scale(hand, _initialScale * 0.8f, 0.6f / speedMultiplier)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Yoyo);
    }
    if (engine::FindFirstObjectOfType<InputController>() != nullptr)
        _gesture = InputController::PointerDown.Subscribe(this, &TapTutorial::OnPointerDown);
}

void TapTutorial::OnPointerDown(engine::Vector2) {
    // Dropping the subscription first means that one run is finished by one press only.
    _gesture.Reset();
    OnFinish();
    // The press can come halfway through a shrink, so the full size is put back for the next run.
    if (auto* hand = Hand()) hand->GetTransform().SetLocalScale(_initialScale);
}

// A picture that goes while it still waits for its gesture leaves no handler behind.
void TutorialBase::OnDestroy() { _gesture.Reset(); }

void DragTutorial::Animate(std::function<void()> onComplete, const std::string& text, float /*speedMultiplier*/) {
    TutorialBase::Animate(std::move(onComplete), text, 1.0f);
    auto* hand = Hand();
    // A hand with a RectTransform is moved by its anchored position, any other by its world
    // position. Both take one second per pass, whatever the speed multiplier.
    auto* rect = hand != nullptr ? hand->GetComponent<engine::RectTransform>() : nullptr;
    if (rect != nullptr) {
        // On the screen the hand slides over the anchors' places in its parent, by distance along them.
        std::vector<engine::Vector2> points;
        for (const auto& anchor : _pathTransforms)
            if (auto* a = anchor.Get())
                if (auto* r = a->GetComponent<engine::RectTransform>()) points.push_back(r->anchoredPosition);
        // With no usable anchor the hand stays where it is, and neither front() nor PointAlong
        // meets an empty list.
        if (!points.empty()) {
            rect->anchoredPosition = points.front();
            engine::Ref<engine::RectTransform> target = rect;
            // The tween runs a plain fraction from 0 to 1 and the setter maps it onto the anchors.
            // The points are captured by value because the tween outlives this call.
            engine::Tweens()
                .To(
                    hand, [] { return 0.0f; },
                    [target, points](float t) {
                        if (auto* r = target.Get()) r->anchoredPosition = PointAlong(points, t);
                    },
                    1.0f, 1.0f)
                .SetEase(engine::Ease::Linear)
                .SetLoops(-1, engine::LoopType::Restart);
        }
    } else if (hand != nullptr) {
        std::vector<engine::Vector3> points;
        for (const auto& anchor : _pathTransforms)
            if (auto* a = anchor.Get()) points.push_back(a->GetTransform().Position());
        if (!points.empty()) {
            hand->GetTransform().SetPosition(points.front());
            engine::Tweens()
                .Path(hand, points, 1.0f, 10)
                .SetEase(engine::Ease::Linear)
                .SetLoops(-1, engine::LoopType::Restart);
        }
    }
    if (engine::FindFirstObjectOfType<InputController>() != nullptr)
        _gesture = InputController::DragBegin.Subscribe(this, &DragTutorial::OnDragBegin);
}

void DragTutorial::OnDragBegin(engine::Vector3) {
    _gesture.Reset();
    OnFinish();
}

void HoldTutorial::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), text, 1.0f);
    auto* hand = Hand();
    auto* point = holdPoint.Get();
    if (hand != nullptr && point != nullptr) {
        hand->GetTransform().SetLocalScale(_initialScale);
        auto& tw = engine::Tweens();
        const float s = speedMultiplier;
        // A sequence from an earlier run would keep scaling the same objects alongside the new
        // one.
        _sequence.Kill(false);
        _sequence = tw.CreateSequence();
        // The hand presses in, then the point swells, then both return together because of Join.
        // At speed 1 a pass takes 0.9 + 0.9 + 0.5 + 0.6 = 2.9 seconds; the 0.5 delay is not
        // divided by the speed.
        _sequence.Append(tw.Scale(hand, _initialScale * 0.9f, 0.9f / s).SetEase(engine::Ease::Linear))
            .Append(tw.Scale(point, _initialScale * 1.5f, 0.9f / s).SetEase(engine::Ease::Linear))
            .Append(tw.Scale(hand, _initialScale, 0.6f / s).SetEase(engine::Ease::Linear).SetDelay(0.5f))
            .Join(tw.Scale(point, _initialScale, 0.6f / s).SetEase(engine::Ease::Linear).SetDelay(0.5f))
            .SetLoops(-1, engine::LoopType::Restart);
    }
    if (engine::FindFirstObjectOfType<InputController>() != nullptr)
        _gesture = InputController::PointerDown.Subscribe(this, &HoldTutorial::OnPointerDown);
}

void HoldTutorial::OnPointerDown(engine::Vector2) {
    _gesture.Reset();
    OnFinish();
    // The sequence scales the point too, while the base's clean-up names only the hand, so it is
    // killed here as a whole.
    _sequence.Kill(false);
    if (auto* hand = Hand()) hand->GetTransform().SetLocalScale(_initialScale);
}

void TutorialController::OnAwake() {
    _levelEnded = InGameController::LevelEnded.Subscribe(this, &TutorialController::OnLevelEnded);
}

void TutorialController::OnLevelEnded(bool /*isSuccess*/) { StopActiveTutorial(); }

void TutorialController::Play(TutorialType type, std::function<void()> onComplete, const std::string& text,
                              float speedMultiplier) {
    // Counts calls, including those refused below.
    ++_plays;
    // A refused call logs an error and drops its onComplete without running it.
    if (_activeTutorial) {
        engine::Log::Error("There is a tutorial which is currently running!");
        return;
    }
    engine::Ref<TutorialBase> tutorial;
    // An entry whose tutorial is gone is treated like a type that has no entry.
    if (!_tutorialDictionary.m_dict.TryGetValue(type, tutorial) || !tutorial) {
        engine::Log::Error(std::string("There is no tutorial of type ") + TypeName(type) + "!");
        return;
    }
    _activeTutorial = tutorial;
    engine::Ref<TutorialController> self = this;
    tutorial->Animate(
        [self, onComplete = std::move(onComplete)] {
            // The slot is freed before onComplete runs, so that callback can start the next
            // tutorial.
            if (auto* me = self.Get()) me->_activeTutorial.Reset();
            if (onComplete) onComplete();
        },
        text, speedMultiplier);
}

void TutorialController::StopActiveTutorial() {
    // This takes the same way out as the player's gesture. _activeTutorial is not cleared here but
    // in the callback given to Animate.
    if (auto* active = _activeTutorial.Get()) active->OnFinish();
    else engine::Log::Record(engine::LogChannel::Warning, "There is not an active tutorial!");
}

}  // namespace Hushvale
