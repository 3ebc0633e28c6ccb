#pragma once
// A choice on the theme panel. The game never opens that panel, but the button works.
#include "game/flow/selectable_data.hpp"
#include "game/steps/type_choice_button.hpp"

namespace Hushvale {

class ThemeTypeButton : public TypeChoiceButton<ThemeTypes> {
public:
    static engine::StaticEvent<ThemeTypes> OnThemeTypeSelected;

    ThemeTypes _themeType = ThemeTypes::Theme1;
    engine::Ref<engine::SceneObject> _themeTypeContainer;

    void SelectThemeType() { Announce(OnThemeTypeSelected, _themeType, _themeTypeContainer); }

protected:
    void Select() override { SelectThemeType(); }
};

}  // namespace Hushvale
