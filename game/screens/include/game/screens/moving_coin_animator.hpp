#pragma once
// The reward effect: coins burst out around a start point and fly one after another into the coin
// counter, with callbacks when the first and the last coin arrive.
#include <functional>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class MovingCoinAnimator : public engine::Component {
public:
    using Action = std::function<void()>;
    // A coin sets off towards the counter, and lands in it (for their sounds).
    static engine::StaticEvent<> CoinLaunched;
    static engine::StaticEvent<> CoinArrived;

    // In flight order.
    std::vector<engine::Ref<engine::RectTransform>> _coins;
    engine::Ref<engine::RectTransform> _targetPosition;
    float duration = 0.0f;

    void Move(Action onFirstCoinCollected, Action onLastCoinCollected);
    void SetInitialTransform(engine::RectTransform* initial) { _initialTransform = initial; }
    // Moves the target anchor onto the given anchor.
    void SetTargetPosition(engine::RectTransform* anchor);
    float GetDuration() const { return duration; }
    engine::RectTransform* InitialTransform() const { return _initialTransform.Get(); }

protected:
    void Start() override;

private:
    void Fly(std::size_t index);
    void Arrived(std::size_t index);

    engine::Ref<engine::RectTransform> _initialTransform;
    const engine::Vector3 _targetPositionOffset{0, 0, 0};
    Action _firstCoinCollected;
    Action _lastCoinCollected;
};

}  // namespace Hushvale
