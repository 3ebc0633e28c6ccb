#pragma once
// A button that shrinks while pressed and clicks on release, only when released over itself after a
// press on it: sliding off cancels the press.
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class VorButton : public engine::Button {
public:
    bool isTargeted = false;
    bool isPressed = false;

    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    // The click comes from a release over the button, never from the toolkit's own click.
    void OnPointerClick(const engine::PointerEventData&) override {}
    void OnPointerEnter(const engine::PointerEventData& e) override;
    void OnPointerExit(const engine::PointerEventData& e) override;

protected:
    void OnDestroy() override;

private:
    void Release();
    void ScaleTo(float scale);
    engine::Tween _scaleTween;
};

}  // namespace Hushvale
