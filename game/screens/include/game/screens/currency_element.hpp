#pragma once
// The coin counter: shows the stored balance in compact form, counts to every new balance, shakes
// when the player cannot afford something, and can slide off to either side.
#include <cstdint>
#include <memory>

#include "engine/object.hpp"
#include "engine/tween_ease.hpp"
#include "engine/ui.hpp"

namespace ZelStats {
class BaseStat;
}

namespace Hushvale {

enum class CoinBarPos { None = 0, CoinBarLeft = 1, CoinBarRight = 2 };

class CurrencyElement : public engine::Component {
public:
    engine::Ref<engine::Text> _currencyText;
    engine::Ref<engine::RectTransform> _coinContainer;
    engine::Ref<engine::RectTransform> _tweenLeftParent;
    engine::Ref<engine::RectTransform> _tweenRightParent;

    void ShakeElement();
    void TweenLeftCoinView();
    void TweenRightCoinView();

    CoinBarPos BarPos() const { return _coinBarPos; }
    std::int32_t CurrentCoin() const { return _currentCoin; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void OnCurrencyChanged();
    void Slide(CoinBarPos side, float offset, engine::Ease ease, engine::Ref<engine::RectTransform> rest);

    CoinBarPos _coinBarPos = CoinBarPos::None;
    std::int32_t _currentCoin = 0;
    engine::Subscription _currencyChanged;
    engine::Subscription _insufficientFund;
};

}  // namespace Hushvale
