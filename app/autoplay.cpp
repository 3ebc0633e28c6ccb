#include "autoplay.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "game/steps/select_button.hpp"
#include "game/steps/stand_ins.hpp"
#include "navigation/nav.hpp"

namespace app {

namespace {
constexpr int kPointer = 0;
engine::UiInput& Input() { return engine::Application::Current().Service<engine::UiInput>(); }
engine::Vector2 SceneSpot() {
    // Upper middle of the screen: the scene, clear of the panels along the bottom and the top bar.
    const auto frame = engine::UiSystem::Current().ScreenFrame().ScreenRect();
    return {frame.x + frame.width * 0.5f, frame.y + frame.height * 0.62f};
}
}  // namespace

bool Autoplay::Waited(float seconds) {
    if (!_paced) seconds = std::min(seconds, 0.1f);
    _waited += engine::Application::Current().Clock().unscaledDeltaTime;
    if (_waited < seconds) return false;
    _waited = 0.0f;
    return true;
}

void Autoplay::Click(engine::SceneObject* target) {
    auto* rect = target->GetComponent<engine::RectTransform>();
    if (rect == nullptr) return;
    const auto at = rect->ScreenRect().center();
    Input().PointerDown(kPointer, at);
    Input().PointerUp(kPointer, at);
}

void Autoplay::Update() {
    auto* panels = VantorNavigation::Nav::Panel();
    auto* panel = panels != nullptr ? dynamic_cast<Hushvale::InGamePanel*>(panels->ActivePanelView()) : nullptr;
    if (_phase == Phase::Holding) {
        bool performing = false;
        for (auto* s : Owner().GetScene().FindObjectsOfType<Hushvale::StreamerBehaviour>())
            performing |= s->InputEnabled();
        if (!performing) {
            Input().PointerUp(kPointer, SceneSpot());
            _phase = Phase::Idle;
        }
        return;
    }
    if (_phase == Phase::Swiping) {
        const auto start = SceneSpot();
        ++_swipeFrame;
        if (_swipeFrame <= 6) {
            Input().PointerMove(kPointer, {start.x - 20.0f * static_cast<float>(_swipeFrame), start.y});
        } else {
            Input().PointerUp(kPointer, {start.x - 120.0f, start.y});
            _phase = Phase::Idle;
        }
        return;
    }
    auto* gameOver = panels != nullptr ? dynamic_cast<Hushvale::GameOverPanel*>(panels->ActivePanelView()) : nullptr;
    if (auto* claim = gameOver != nullptr ? gameOver->ClaimButton() : nullptr;
        claim != nullptr && claim->Owner().ActiveInHierarchy() && claim->IsInteractable()) {
        if (!Waited(1.0f)) return;
        Click(&claim->Owner());
        return;
    }
    if (panel == nullptr) return;
    auto* type = panel->TypePanel.Get();
    auto* select = panel->SelectButtonPanel.Get();
    if (type != nullptr && type->ActiveInHierarchy()) {
        if (!Waited(1.5f)) return;
        // Alternate: video levels show the turntable, stream levels go straight to the performance.
        const char* name = _choices++ % 2 == 0 ? "VideoButton" : "StreamButton";
        if (auto* button = type->Find(name)) Click(button);
        return;
    }
    if (select != nullptr && select->ActiveInHierarchy()) {
        if (!Waited(1.5f)) return;
        auto* view = panel->SelectButtonView.Get();
        if (_swipes < 1 || view == nullptr || !view->_button->Interactable()) {
            ++_swipes;
            _swipeFrame = 0;
            Input().PointerDown(kPointer, SceneSpot());
            _phase = Phase::Swiping;
            return;
        }
        _swipes = 0;
        Click(&view->_button->Owner());
        return;
    }
    for (auto* s : Owner().GetScene().FindObjectsOfType<Hushvale::StreamerBehaviour>()) {
        if (!s->InputEnabled()) continue;
        if (!Waited(1.0f)) return;
        Input().PointerDown(kPointer, SceneSpot());
        _phase = Phase::Holding;
        return;
    }
}

}  // namespace app
