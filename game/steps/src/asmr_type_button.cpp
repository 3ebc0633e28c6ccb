#include "game/steps/asmr_type_button.hpp"

#include "game/steps/theme_type_button.hpp"

namespace Hushvale {

engine::StaticEvent<AsmrTypes> AsmrTypeButton::OnAsmrTypeSelected;
engine::StaticEvent<ThemeTypes> ThemeTypeButton::OnThemeTypeSelected;

void AsmrTypeButton::Awake() {
    if (auto* button = GetComponent<engine::Button>()) _click = button->onClick.Subscribe([this] { SelectAsmrType(); });
}

void AsmrTypeButton::OnDestroy() { _click.Reset(); }

void AsmrTypeButton::SelectAsmrType() {
    OnAsmrTypeSelected.Raise(_asmrType);
    if (auto* container = _asmrTypeContainer.Get()) container->SetActive(false);
}

void ThemeTypeButton::Awake() {
    if (auto* button = GetComponent<engine::Button>())
        _click = button->onClick.Subscribe([this] { SelectThemeType(); });
}

void ThemeTypeButton::OnDestroy() { _click.Reset(); }

void ThemeTypeButton::SelectThemeType() {
    OnThemeTypeSelected.Raise(_themeType);
    if (auto* container = _themeTypeContainer.Get()) container->SetActive(false);
}

}  // namespace Hushvale
