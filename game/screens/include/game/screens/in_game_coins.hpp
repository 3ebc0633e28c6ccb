#pragma once
// The coin counter of the in-game screen: shown while the player chooses what to make and while the
// turntable is up. Buying an item shows the stored price leaving the counter and the item becoming
// the player's; for that short while the counter stays over the fade that changes the step.
#include <cstdint>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/subscription.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class BaseItemBehaviour;
class InGamePanel;

class InGameCoins : public engine::Component {
public:
    engine::Ref<InGamePanel> _panel;
    engine::Ref<engine::SceneObject> _counter;   // the coin counter (its CurrencyElement counts down)
    engine::Ref<engine::Canvas> _canvas;         // sorted over the fade while a purchase shows
    engine::Ref<engine::SceneObject> _priceTag;  // leaves the counter, fading (its canvas group)
    engine::Ref<engine::Text> _priceText;        // "-120"
    engine::Ref<engine::SceneObject> _owned;     // the badge saying the item is the player's
    engine::Ref<engine::Text> _ownedText;

    // A bought item's price as it leaves the counter, for a sound.
    static engine::StaticEvent<std::int32_t> PriceLeft;

    // Seconds the purchase takes on the screen.
    static constexpr float kPurchaseSeconds = 1.5f;
    // The canvas order while a purchase shows: over the full-screen fade's.
    static constexpr int kOverFadeOrder = 101;

    bool Purchasing() const { return _purchaseTime >= 0.0f; }

protected:
    void Start() override;
    void OnDestroy() override { _itemSelected.Reset(); }
    void LateUpdate() override;

private:
    void OnItemSelected(BaseItemBehaviour* item);
    bool ChoiceShowing() const;
    void Animate(float t);

    engine::Subscription _itemSelected;
    float _purchaseTime = -1.0f;
    engine::Vector2 _priceRest;
    engine::Vector3 _ownedScale{1, 1, 1};
};

}  // namespace Hushvale
