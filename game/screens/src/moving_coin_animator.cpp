/*
 * Plays a burst of coins in two stages: Move scatters each coin to a random spot around the
 * animator, then Fly carries it to the target, where Arrived hides it and reports it. A coin's
 * index in _coins travels through the tween callbacks, and index 0 and the last index decide which
 * stored callback runs. The completion callbacks hold a Ref to the animator and check it, so they
 * do nothing once it is gone.
 */
#include "game/screens/moving_coin_animator.hpp"

#include "engine/random.hpp"
#include "engine/tween.hpp"
#include "game/screens/ui_positions.hpp"

namespace Hushvale {

engine::StaticEvent<> MovingCoinAnimator::CoinLaunched;
engine::StaticEvent<> MovingCoinAnimator::CoinArrived;

void MovingCoinAnimator::Start() {
    for (auto& coin : _coins)
        if (auto* c = coin.Get()) c->Owner().SetActive(false);
}

void MovingCoinAnimator::SetTargetPosition(engine::RectTransform* anchor) {
    auto* target = _targetPosition.Get();
    if (target != nullptr && anchor != nullptr) SetScreenPivot(*target, ScreenPivot(*anchor));
}

void MovingCoinAnimator::Move(Action onFirstCoinCollected, Action onLastCoinCollected) {
    for (auto& coin : _coins) {
        if (auto* c = coin.Get()) {
            // The last run left the coins at the target, so they go back to the animator's centre
            // before they scatter again.
            c->anchoredPosition = {0, 0};
            c->Owner().GetTransform().SetLocalScale({1, 1, 1});
        }
    }
    auto* self = GetComponent<engine::RectTransform>();
    if (auto* initial = _initialTransform.Get(); self != nullptr && initial != nullptr)
        SetScreenPivot(*self, ScreenPivot(*initial));
    _firstCoinCollected = std::move(onFirstCoinCollected);
    _lastCoinCollected = std::move(onLastCoinCollected);

    float delay = 0.0f;
    for (std::size_t i = 0; i < _coins.size(); ++i) {
        auto* coin = _coins[i].Get();
        if (coin == nullptr) continue;
        const float x = static_cast<float>(engine::Random::Range(-150, 150));
        const float y = static_cast<float>(engine::Random::Range(-150, 150));
        coin->Owner().SetActive(true);
        // With eight coins the starts run from 0.05 to 0.4 s. Adding the 0.5 s scatter, Fly's 0.2
        // s wait and its 1 s flight, they land at about 1.75 to 2.1 s.
        delay += 0.05f;
        engine::Ref<MovingCoinAnimator> animator(this);
        engine::Tweens()
            .To(&coin->Owner(), &coin->anchoredPosition, engine::Vector2{x, y}, 0.5f)
            .SetDelay(delay)
            .OnComplete([animator, i] {
                if (auto* a = animator.Get()) a->Fly(i);
            });
    }
}

void MovingCoinAnimator::Fly(std::size_t index) {
    auto* coin = _coins[index].Get();
    auto* target = _targetPosition.Get();
    if (coin == nullptr) return;
    duration = 1.0f;
    // Fixed when the flight is set up, so a target that moves later is not followed. Without a
    // target the coin only shifts by the offset from where it is.
    const engine::Vector2 end = (target != nullptr ? ScreenPivot(*target) : ScreenPivot(*coin)) +
                                engine::Vector2{_targetPositionOffset.x, _targetPositionOffset.y};
    engine::Ref<engine::RectTransform> ref(coin);
    engine::Ref<MovingCoinAnimator> animator(this);
    engine::Tweens()
        .To(
            &coin->Owner(), [ref] { return ref ? ScreenPivot(*ref.Get()) : engine::Vector2{}; },
            [ref](engine::Vector2 p) {
                if (auto* c = ref.Get()) SetScreenPivot(*c, p);
            },
            end, duration)
        .SetEase(engine::Ease::InSine)
        .SetDelay(0.2f)
        .OnStart([] { CoinLaunched.Raise(); })
        .OnComplete([animator, index] {
            if (auto* a = animator.Get()) a->Arrived(index);
        });
}

void MovingCoinAnimator::Arrived(std::size_t index) {
    if (auto* coin = _coins[index].Get()) {
        coin->Owner().SetActive(false);
        engine::Tweens().KillTweensOf(&coin->Owner());
        CoinArrived.Raise();
    }
    // Copies: a callback may start the next Move, which replaces them.
    if (index == 0 && _firstCoinCollected) {
        auto first = _firstCoinCollected;
        first();
    }
    if (index + 1 == _coins.size() && _lastCoinCollected) {
        auto last = _lastCoinCollected;
        last();
    }
}

}  // namespace Hushvale
