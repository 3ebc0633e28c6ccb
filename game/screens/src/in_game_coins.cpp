/*
 * Shows the coin counter during an item choice and plays the purchase effect when an item that
 * isn't owned yet is picked. A pick sets the purchase clock to zero, and LateUpdate advances it
 * and passes the time to Animate, which derives the price tag, the badge and the fades from that
 * time alone. A negative clock means that no purchase is playing. The panel's state decides
 * whether the counter stays up outside a purchase.
 */
#include "game/screens/in_game_coins.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/application.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/select_button.hpp"
#include "numbers/kilo_formatter.hpp"

namespace Hushvale {

engine::StaticEvent<std::int32_t> InGameCoins::PriceLeft;

namespace {
constexpr float kPriceSeconds = 1.1f;
constexpr float kPriceDrop = 70.0f;
constexpr float kOwnedFrom = 0.15f;
constexpr float kOwnedPop = 0.3f;

// The last third of the purchase fades out what it shows.
float EndFade(float t) {
    // Gives 1 through the first two thirds, then falls evenly to 0; five sixths of the way through
    // it is 0.5.
    return std::clamp((InGameCoins::kPurchaseSeconds - t) / (InGameCoins::kPurchaseSeconds / 3.0f), 0.0f, 1.0f);
}
float OutCubic(float t) { return 1.0f - std::pow(1.0f - std::clamp(t, 0.0f, 1.0f), 3.0f); }
// Overshoots a little before settling, as a badge popping up does.
float OutBack(float t) {
    // Shifts the range to -1..0, so the curve starts at 0 and ends at exactly 1. Halfway through
    // it is already about 1.09, which is the overshoot.
    t = std::clamp(t, 0.0f, 1.0f) - 1.0f;
    constexpr float s = 1.70158f;
    return t * t * ((s + 1.0f) * t + s) + 1.0f;
}
void SetAlpha(engine::SceneObject* o, float alpha) {
    if (auto* group = o != nullptr ? o->GetComponent<engine::CanvasGroup>() : nullptr)
        group->alpha = std::clamp(alpha, 0.0f, 1.0f);
}
}  // namespace

// Rest position and scale are recorded before anything is animated, since Animate works from them
// each time. The closing LateUpdate call settles the counter's visibility at once instead of
// waiting for the next frame.
void InGameCoins::Start() {
    _itemSelected = SelectButton::ItemSelected.Subscribe(this, &InGameCoins::OnItemSelected);
    if (auto* tag = _priceTag.Get()) {
        if (auto* rect = tag->GetComponent<engine::RectTransform>()) _priceRest = rect->anchoredPosition;
        tag->SetActive(false);
    }
    if (auto* owned = _owned.Get()) {
        _ownedScale = owned->GetTransform().LocalScale();
        owned->SetActive(false);
    }
    LateUpdate();
}

// True while the panel is active in the scene and either the type panel or the select button's
// parent is visible.
bool InGameCoins::ChoiceShowing() const {
    auto* panel = _panel.Get();
    if (panel == nullptr || !panel->Owner().ActiveInHierarchy()) return false;
    const auto* type = panel->_asmrTypePanel.Get();
    const auto* select = panel->SelectButtonParent();
    return (type != nullptr && type->ActiveInHierarchy()) || (select != nullptr && select->ActiveInHierarchy());
}

void InGameCoins::OnItemSelected(BaseItemBehaviour* item) {
    auto* panel = _panel.Get();
    const auto* button = panel != nullptr ? panel->_selectButtonPanel.Get() : nullptr;
    // A pick of an owned item costs nothing and shows nothing.
    if (item == nullptr || !item->Data || button == nullptr || button->InInventory()) return;
    // Starts the clock, or restarts it if an earlier purchase is still playing.
    _purchaseTime = 0.0f;
    if (auto* price = _priceText.Get())
        price->text = "-" + Scivex::FloatingPoint::KiloFormatter::KiloFormat(item->Data->Cost());
    // The width is the text plus 44, but at least 240: a text 180 wide gives 240, one 250 wide
    // gives 294.
    if (auto* text = _ownedText.Get()) {
        text->text = "\u2713 " + item->Data->Name() + " is yours!";
        // The badge is as wide as its words, whatever the item's name.
        if (auto* badge = _owned.Get() ? _owned->GetComponent<engine::RectTransform>() : nullptr)
            badge->sizeDelta.x = std::max(240.0f, text->PreferredWidth() + 44.0f);
    }
    // Draws the first frame before listeners hear the price: the tag at its rest position, the
    // badge still hidden.
    Animate(0.0f);
    PriceLeft.Raise(item->Data->Cost());
}

// Keeps no running state, so it can be called with any time. At 0.55 seconds k is 0.5: the tag has
// dropped 61.25 of its 70 units and its alpha is 0.75.
void InGameCoins::Animate(float t) {
    if (auto* tag = _priceTag.Get()) {
        tag->SetActive(t < kPriceSeconds);
        const float k = t / kPriceSeconds;
        if (auto* rect = tag->GetComponent<engine::RectTransform>())
            rect->anchoredPosition = {_priceRest.x, _priceRest.y - kPriceDrop * OutCubic(k)};
        SetAlpha(tag, 1.0f - k * k);
    }
    if (auto* owned = _owned.Get()) {
        const bool shown = t >= kOwnedFrom;
        owned->SetActive(shown);
        // Before the badge's start the argument is negative, which OutBack clamps, giving a scale
        // of 0.
        const float pop = OutBack((t - kOwnedFrom) / kOwnedPop);
        owned->GetTransform().SetLocalScale(_ownedScale * std::max(pop, 0.0f));
        SetAlpha(owned, EndFade(t));
    }
    // Once the turntable has gone, the counter leaves with the badge.
    if (!ChoiceShowing()) SetAlpha(&Owner(), EndFade(t));
}

void InGameCoins::LateUpdate() {
    if (_purchaseTime >= 0.0f) {
        // Unscaled time keeps the effect running at normal speed when the game's time scale is
        // changed.
        _purchaseTime += engine::Application::Current().Clock().unscaledDeltaTime;
        if (_purchaseTime >= kPurchaseSeconds) {
            // Back to idle. The owner's alpha is restored because the end fade may have left it
            // near 0, which would hide the counter the next time.
            _purchaseTime = -1.0f;
            if (auto* tag = _priceTag.Get()) tag->SetActive(false);
            if (auto* owned = _owned.Get()) owned->SetActive(false);
            SetAlpha(&Owner(), 1.0f);
        } else {
            Animate(_purchaseTime);
        }
    }
    if (auto* canvas = _canvas.Get()) {
        // The canvas takes its own sorting order for the purchase and gives it up afterwards.
        canvas->overrideSorting = Purchasing();
        canvas->sortingOrder = Purchasing() ? kOverFadeOrder : 0;
    }
    // SetActive is called just when the state differs, not every frame.
    const bool shown = Purchasing() || ChoiceShowing();
    if (auto* counter = _counter.Get(); counter != nullptr && counter->ActiveSelf() != shown) counter->SetActive(shown);
}

}  // namespace Hushvale
