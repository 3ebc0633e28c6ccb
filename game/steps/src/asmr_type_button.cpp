/*
 * Defines the class-level events through which both kinds of type button announce choices.
 */
#include "game/steps/asmr_type_button.hpp"

#include "game/steps/theme_type_button.hpp"

namespace Hushvale {

engine::StaticEvent<AsmrTypes> AsmrTypeButton::OnAsmrTypeSelected;
engine::StaticEvent<ThemeTypes> ThemeTypeButton::OnThemeTypeSelected;

}  // namespace Hushvale
