/*
 * A button that shrinks to 0.9 while pressed and grows back on release. It raises the click on
 * pointer up, provided the press began here and the pointer has not left since.
 */
#include "game/screens/vor_button.hpp"

namespace Hushvale {

void VorButton::OnPointerDown(const engine::PointerEventData& e) {
    Button::OnPointerDown(e);
    if (!IsInteractable()) return;
    isPressed = true;
    ScaleTo(0.9f);
}

void VorButton::OnPointerEnter(const engine::PointerEventData& e) {
    Button::OnPointerEnter(e);
    isTargeted = true;
}

void VorButton::OnPointerExit(const engine::PointerEventData& e) {
    Button::OnPointerExit(e);
    isTargeted = false;
    // Leaving ends the press, so sliding out and back in before letting go does not click.
    Release();
}

void VorButton::OnPointerUp(const engine::PointerEventData& e) {
    Button::OnPointerUp(e);
    if (isPressed && isTargeted && IsInteractable()) onClick.Raise();
    Release();
}

void VorButton::Release() {
    if (!isPressed) return;
    isPressed = false;
    ScaleTo(1.0f);
}

void VorButton::ScaleTo(float scale) {
    // Stops the previous scaling first, so two tweens never pull the scale in different
    // directions.
    _scaleTween.Kill();
    _scaleTween = engine::Tweens().Scale(&Owner(), engine::Vector3{scale, scale, scale}, 0.2f);
}

void VorButton::OnDestroy() {
    _scaleTween.Kill();
    Button::OnDestroy();
}

}  // namespace Hushvale
