#include "autoplay.hpp"

#include <cmath>

#include "engine/application.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/tutorials.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/steps/asmr_type_button.hpp"
#include "game/steps/select_button.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"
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
    if (_phase == Phase::Dragging) {
        // Circles over the scene until the performance is done or paused.
        bool performing = false;
        for (auto* s : Owner().GetScene().FindObjectsOfType<Hushvale::StreamerBehaviour>())
            performing |= s->InputEnabled() && (s->IsTriggering() || !s->TriggerSelected());
        const auto start = SceneSpot();
        ++_swipeFrame;
        const float turn = 0.25f * static_cast<float>(_swipeFrame);
        const engine::Vector2 at{start.x + 40.0f * std::sin(turn), start.y + 20.0f * std::cos(turn)};
        if (!performing || _swipeFrame > 900) {
            Input().PointerUp(kPointer, at);
            _phase = Phase::Idle;
        } else {
            Input().PointerMove(kPointer, at);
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
    auto* type = panel->_asmrTypePanel.Get();
    auto* select = panel->SelectButtonParent();
    if (type != nullptr && type->ActiveInHierarchy()) {
        if (!Waited(1.5f)) return;
        // Alternate: video levels show the turntable, stream levels go straight to the performance.
        const char* name = _choices++ % 2 == 0 ? "VideoButton" : "StreamButton";
        if (auto* button = type->Find(name)) Click(button);
        return;
    }
    if (select != nullptr && select->ActiveInHierarchy()) {
        if (!Waited(1.5f)) return;
        auto* view = panel->_selectButtonPanel.Get();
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
        auto* brain = Hushvale::CameraController::MainCameraBrain();
        if (brain != nullptr && brain->IsBlending()) return;
        if (!Waited(1.0f)) return;
        // Tap an item, choose a trigger, then drag once the drag tutorial shows.
        if (s->ActiveItem() == nullptr) {
            auto* camera = Hushvale::CameraController::MainCamera();
            for (auto* item : Owner().GetScene().FindObjectsOfType<Hushvale::BaseItemBehaviour>()) {
                auto* box = item->Owner().GetComponent<engine::BoxCollider>();
                if (camera == nullptr || box == nullptr || !item->Owner().ActiveInHierarchy()) continue;
                const auto p = camera->WorldToScreenPoint(item->GetTransform().TransformPoint(box->center));
                // Only an item the player could tap: in view and first under the finger.
                engine::RaycastHit hit;
                if (p.z <= 0.0f ||
                    !engine::Physics::Raycast(camera->ScreenPointToRay(engine::Vector2{p.x, p.y}), hit) ||
                    hit.GameObject() != &item->Owner())
                    continue;
                Input().PointerDown(kPointer, {p.x, p.y});
                Input().PointerUp(kPointer, {p.x, p.y});
                return;
            }
            return;
        }
        for (auto* trigger : Owner().GetScene().FindObjectsOfType<Hushvale::TriggerButton>()) {
            if (!trigger->Owner().ActiveInHierarchy()) continue;
            Click(&trigger->Owner());
            return;
        }
        auto* tutorials = Hushvale::TutorialController::Instance();
        if (s->TriggerSelected() || (tutorials != nullptr && tutorials->IsPlaying())) {
            _swipeFrame = 0;
            Input().PointerDown(kPointer, SceneSpot());
            _phase = Phase::Dragging;
        }
        return;
    }
}

}  // namespace app
