/*
 * Shows the player's coin balance, counts it up or down when the stat changes, shakes when funds
 * are insufficient and slides the coin bar between two resting places. Start takes the first
 * balance and subscribes to both events; OnDestroy drops the subscriptions. Delayed callbacks hold
 * weak references and check them, because the element or its container may be gone by then.
 */
#include "game/screens/currency_element.hpp"

#include "engine/tween.hpp"
#include "game/flow/game_controller.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/ui_positions.hpp"
#include "numbers/kilo_formatter.hpp"
#include "runtime/coroutine_controller.hpp"

namespace Hushvale {

namespace {

void Write(const engine::Ref<engine::Text>& text, std::int32_t value) {
    if (auto* t = text.Get()) t->text = Scivex::FloatingPoint::KiloFormatter::KiloFormat(value);
}

}  // namespace

void CurrencyElement::Start() {
    _currentCoin = PlayerData::Instance().CurrencyAmount();
    Write(_currencyText, _currentCoin);
    // The stat it subscribes to, even if the player data is rebuilt later.
    if (auto stat = PlayerData::Instance().Stats.Find("CurrencyAmount"))
        _currencyChanged = stat->Changed.Subscribe(this, &CurrencyElement::OnCurrencyChanged);
    _insufficientFund = GameController::InsufficientFundOccured.Subscribe(this, &CurrencyElement::ShakeElement);
}

void CurrencyElement::OnDestroy() {
    _currencyChanged.Reset();
    _insufficientFund.Reset();
}

// Counts from _currentCoin, the last settled value, to the new balance in one second. If 500
// becomes 700 and then 900 within that second, the second count starts from 500 again.
void CurrencyElement::OnCurrencyChanged() {
    const std::int32_t from = _currentCoin;
    const std::int32_t to = PlayerData::Instance().CurrencyAmount();
    auto text = _currencyText;
    // Each change runs its own tween from the settled value; overlapping ones all write the text and
    // the latest ends on the newest balance.
    engine::Tweens().To(
        &Owner(), [from] { return from; }, [text](int value) { Write(text, value); }, to, 1.0f);
    engine::Ref<CurrencyElement> self(this);
    // Settles on the balance at that moment rather than on `to`, which a further change may have
    // outdated.
    VantorUtilities::CoroutineController::DoAfterGivenTime(1.0f, [self] {
        if (auto* element = self.Get()) element->_currentCoin = PlayerData::Instance().CurrencyAmount();
    });
}

void CurrencyElement::ShakeElement() {
    auto* container = _coinContainer.Get();
    if (container == nullptr) return;
    auto* object = &container->Owner();
    engine::Tweens().KillTweensOf(object, true);
    // Each of the three loops runs from 5 to -5 degrees in 0.1 s, so the shake lasts 0.3 s and
    // ends tilted; the completion sets it upright.
    object->GetTransform().SetLocalEulerAngles({0, 0, 5});
    engine::Ref<engine::SceneObject> target(object);
    engine::Tweens().RotateLocal(object, {0, 0, -5}, 0.1f).SetLoops(3, engine::LoopType::Restart).OnComplete([target] {
        if (auto* o = target.Get()) o->GetTransform().SetLocalEulerAngles({0, 0, 0});
    });
}

// Moves the bar by a relative offset, then places it exactly on the pivot of `rest`. The side
// check matters because of that offset: a repeated call for the same side would push the bar
// another 300 units. The side is recorded at the start of the slide, not at its end.
void CurrencyElement::Slide(CoinBarPos side, float offset, engine::Ease ease, engine::Ref<engine::RectTransform> rest) {
    auto* container = _coinContainer.Get();
    if (_coinBarPos == side || container == nullptr) return;
    _coinBarPos = side;
    engine::Ref<engine::RectTransform> target(container);
    // A bar at x = -40 sent left by -300 heads for -340.
    const float endX = container->anchoredPosition.x + offset;
    engine::Tweens()
        .To(
            container, [target] { return target ? target->anchoredPosition.x : 0.0f; },
            [target](float x) {
                if (auto* t = target.Get()) t->anchoredPosition.x = x;
            },
            endX, 0.75f)
        .SetSnapping(true)
        .SetEase(ease)
        .OnComplete([target, rest] {
            // The fixed offset only approximates the resting place, so the bar is aligned in
            // screen space shortly after landing; without a rest anchor it stays where the slide
            // ended.
            VantorUtilities::CoroutineController::DoAfterGivenTime(0.1f, [target, rest] {
                auto* t = target.Get();
                auto* r = rest.Get();
                if (t != nullptr && r != nullptr) SetScreenPivot(*t, ScreenPivot(*r));
            });
        });
}

void CurrencyElement::TweenLeftCoinView() {
    Slide(CoinBarPos::CoinBarLeft, -300.0f, engine::Ease::OutBack, _tweenLeftParent);
}

void CurrencyElement::TweenRightCoinView() {
    Slide(CoinBarPos::CoinBarRight, 300.0f, engine::Ease::InBack, _tweenRightParent);
}

}  // namespace Hushvale
