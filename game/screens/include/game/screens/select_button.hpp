#pragma once
// The select button below the turntable: owned, locked by player level, or for sale at a price.
#include "engine/event.hpp"
#include "engine/ui.hpp"
#include "game/actions/base_item_behaviour.hpp"

namespace Hushvale {

class SelectButton : public engine::Component {
public:
    static engine::StaticEvent<BaseItemBehaviour*> ItemSelected;

    engine::Ref<engine::Image> _coinIcon;
    engine::Ref<engine::Text> _text;
    engine::Ref<engine::Text> _itemText;
    engine::Ref<engine::Button> _button;

    void SetButton(BaseItemBehaviour* item);
    // Bound to the button's click.
    void Select();

    BaseItemBehaviour* Item() const { return _itemBehaviour.Get(); }
    bool InInventory() const { return _inInventory; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<BaseItemBehaviour> _itemBehaviour;
    bool _inInventory = false;
    engine::Subscription _click;
};

}  // namespace Hushvale
