#pragma once
// A choice on the theme panel. The game never opens that panel, but the button works.
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "game/flow/selectable_data.hpp"

namespace Hushvale {

class ThemeTypeButton : public engine::Component {
public:
    static engine::StaticEvent<ThemeTypes> OnThemeTypeSelected;

    ThemeTypes _themeType = ThemeTypes::Theme1;
    engine::Ref<engine::SceneObject> _themeTypeContainer;

    // Bound to the button's click.
    void SelectThemeType();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Subscription _click;
};

}  // namespace Hushvale
