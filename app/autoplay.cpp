#include "autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "engine/ui_input.hpp"
#include "game/actions/base_item_behaviour.hpp"
#include "game/actions/trigger_buttons.hpp"
#include "game/actions/tutorials.hpp"
#include "game/flow/crossfade_behaviour.hpp"
#include "game/flow/player_data.hpp"
#include "game/screens/game_over_panel.hpp"
#include "game/screens/in_game_panel.hpp"
#include "game/screens/select_button.hpp"
#include "game/steps/select_base_behaviour.hpp"
#include "game/stream/camera_controller.hpp"
#include "game/stream/streamer_behaviour.hpp"
#include "navigation/nav.hpp"

namespace app {

namespace {
constexpr int kPointer = 0;
// The finger circles over the item this far from its centre while it performs.
constexpr float kCircleRadius = 40.0f;
// Without the bar growing for this long (hands on their way, a tutorial), the finger lifts and the bot
// looks again.
constexpr float kStillSeconds = 3.0f;

engine::UiInput& Input() { return engine::Application::Current().Service<engine::UiInput>(); }
engine::Scene& Scene() { return engine::Application::Current().GetScene(); }
engine::Rect Screen() { return engine::UiSystem::Current().ScreenFrame().ScreenRect(); }

engine::Vector2 SceneSpot() {
    // Upper middle of the screen (y up): the scene, clear of the panels along the bottom and the top bar.
    const auto frame = Screen();
    return {frame.x + frame.width * 0.5f, frame.y + frame.height * 0.62f};
}

bool Visible(const engine::SceneObject* o) { return o != nullptr && o->ActiveInHierarchy(); }

// The fade covers the screen: nothing can be touched until it has gone.
bool Covered() {
    auto* fade = Hushvale::CrossfadeBehaviour::Instance();
    return fade != nullptr && fade->Owner().ActiveInHierarchy();
}

Hushvale::InGamePanel* InGame() {
    auto* panels = VantorNavigation::Nav::Panel();
    return panels != nullptr ? dynamic_cast<Hushvale::InGamePanel*>(panels->ActivePanelView()) : nullptr;
}

// The performance as the bar shows it (a stream's bar is hidden, but its hands show the same).
float ShownProgress(const Hushvale::StreamerBehaviour* s) { return s != nullptr ? s->Progress() : 0.0f; }

// A tutorial's hint is on the screen ("Drag to trigger").
bool HintShowing() {
    auto* tutorials = Hushvale::TutorialController::Instance();
    return tutorials != nullptr && tutorials->IsPlaying();
}

// The camera is moving to a new view: where things are on the screen is not settled yet.
bool CameraMoving() {
    auto* brain = Hushvale::CameraController::MainCameraBrain();
    return brain != nullptr && brain->IsBlending();
}

bool Performing(const Hushvale::StreamerBehaviour* s) { return s != nullptr && s->InputEnabled(); }

std::vector<engine::Button*> TriggerButtons() {
    std::vector<engine::Button*> buttons;
    for (auto* t : Scene().FindObjectsOfType<Hushvale::TriggerButton>()) {
        auto* button = t->GetComponent<engine::Button>();
        if (button != nullptr && t->Owner().ActiveInHierarchy() && button->IsInteractable()) buttons.push_back(button);
    }
    return buttons;
}
}  // namespace

Hushvale::StreamerBehaviour* Autoplay::Streamer() {
    if (auto* s = _streamer.Get()) return s;
    // Looked up again only when the last one has gone, and then not every frame.
    const auto frame = engine::Application::Current().Clock().frameCount;
    if (_streamerLookedAt >= 0 && frame - _streamerLookedAt < 10) return nullptr;
    _streamerLookedAt = frame;
    const auto all = Scene().FindObjectsOfType<Hushvale::StreamerBehaviour>();
    _streamer = all.empty() ? nullptr : all.front();
    return _streamer.Get();
}

bool Autoplay::Waited(float seconds) {
    if (!_paced) seconds = std::min(seconds, 0.1f);
    _waited += engine::Application::Current().Clock().unscaledDeltaTime;
    if (_waited < seconds) return false;
    _waited = 0.0f;
    return true;
}

void Autoplay::Send(Touch touch, engine::Vector2 at) {
    if (_finger) return _finger(touch, at);
    switch (touch) {
        case Touch::Down: return Input().PointerDown(kPointer, at);
        case Touch::Move: return Input().PointerMove(kPointer, at);
        case Touch::Up: return Input().PointerUp(kPointer, at);
    }
}

void Autoplay::Tap(engine::Vector2 at) {
    Send(Touch::Down, at);
    Send(Touch::Up, at);
}

void Autoplay::Click(engine::SceneObject* target) {
    auto* rect = target != nullptr ? target->GetComponent<engine::RectTransform>() : nullptr;
    if (rect != nullptr) Tap(rect->ScreenRect().center());
}

engine::Vector2 Autoplay::ItemSpot(int nth) const {
    auto* camera = Hushvale::CameraController::MainCamera();
    if (camera == nullptr) return SceneSpot();
    const auto screen = Screen();
    const engine::Vector2 middle{screen.x + screen.width * 0.5f, screen.y + screen.height * 0.5f};
    std::vector<engine::Vector2> spots;
    for (auto* item : Scene().FindObjectsOfType<Hushvale::BaseItemBehaviour>()) {
        auto* box = item->Owner().GetComponent<engine::BoxCollider>();
        const auto centre =
            box != nullptr ? item->GetTransform().TransformPoint(box->center) : item->GetTransform().Position();
        const auto p = camera->WorldToScreenPoint(centre);
        const engine::Vector2 at{p.x, p.y};
        // In front of the camera, well inside the screen (clear of the bars along its edges) and the
        // first thing under the finger there: an item a person could tap.
        if (p.z <= 0.0f || at.x < screen.x + screen.width * 0.1f || at.x > screen.x + screen.width * 0.9f ||
            at.y < screen.y + screen.height * 0.2f || at.y > screen.y + screen.height * 0.85f)
            continue;
        engine::RaycastHit hit;
        if (box != nullptr &&
            (!engine::Physics::Raycast(camera->ScreenPointToRay(at), hit) || hit.GameObject() != &item->Owner()))
            continue;
        spots.push_back(at);
    }
    if (spots.empty()) return SceneSpot();
    // Nearest the middle first: the item the camera looks at.
    std::sort(spots.begin(), spots.end(), [&](engine::Vector2 a, engine::Vector2 b) {
        return engine::Vector2::Distance(a, middle) < engine::Vector2::Distance(b, middle);
    });
    return spots[static_cast<std::size_t>(std::max(nth, 0)) % spots.size()];
}

engine::Vector2 Autoplay::DragSpot() {
    auto* streamer = Streamer();
    auto* camera = Hushvale::CameraController::MainCamera();
    const auto* item = streamer != nullptr ? streamer->ActiveItem() : nullptr;
    if (camera == nullptr || item == nullptr) return SceneSpot();
    const engine::Vector2 offset{kCircleRadius, 0.0f};
    // The press picks whatever item is under it: only the picked one, or none, keeps the performance.
    auto keeps = [&](engine::Vector2 at) {
        engine::RaycastHit hit;
        return !engine::Physics::Raycast(
                   camera->ScreenPointToRay(at + offset), hit, Hushvale::StreamerBehaviour::kPickDistance,
                   engine::LayerMask::GetMask({Hushvale::StreamerBehaviour::kSelectablesLayer})) ||
               hit.GameObject() == &item->Owner();
    };
    auto* box = item->Owner().GetComponent<engine::BoxCollider>();
    const auto centre =
        box != nullptr ? item->GetTransform().TransformPoint(box->center) : item->GetTransform().Position();
    const auto p = camera->WorldToScreenPoint(centre);
    const auto screen = Screen();
    if (const engine::Vector2 on{p.x, p.y}; p.z > 0.0f && screen.Contains(on) && keeps(on)) return on;
    // The item is out of view or behind another: any clear spot of the scene will do, as for a player.
    for (float y : {0.62f, 0.75f, 0.5f, 0.35f})
        for (float x : {0.5f, 0.3f, 0.7f})
            if (const engine::Vector2 at{screen.x + screen.width * x, screen.y + screen.height * y}; keeps(at))
                return at;
    return SceneSpot();
}

void Autoplay::ContinueSwipe() {
    const auto start = SceneSpot();
    // A paced swipe takes half a second, as a finger would; unpaced, a few frames.
    const int steps = _paced ? 20 : 6;
    const float length = 150.0f;
    ++_frame;
    const engine::Vector2 at{start.x - length * static_cast<float>(std::min(_frame, steps)) / steps, start.y};
    if (_frame <= steps) {
        Send(Touch::Move, at);
        return;
    }
    Send(Touch::Up, at);
    _gesture = Gesture::None;
}

void Autoplay::ContinuePerform() {
    const float dt = engine::Application::Current().Clock().unscaledDeltaTime;
    const float progress = ShownProgress(Streamer());
    if (progress > _lastProgress + 1e-4f) {
        _lastProgress = progress;
        _still = 0.0f;
    } else {
        _still += dt;
    }
    if (!Performing(Streamer()) || progress >= 1.0f || _still > kStillSeconds) {
        Send(Touch::Up, _centre + engine::Vector2{kCircleRadius * std::cos(_angle), kCircleRadius * std::sin(_angle)});
        _gesture = Gesture::None;
        // Lifted without the bar growing: look again, from tapping an item (the next one in view).
        if (_still > kStillSeconds) _tapped = false;
        _still = 0.0f;
        return;
    }
    // One turn in 1.5 s: slow enough to follow, always moving so the performance never pauses.
    _angle += dt * 6.2831853f / 1.5f;
    Send(Touch::Move, _centre + engine::Vector2{kCircleRadius * std::cos(_angle), kCircleRadius * std::sin(_angle)});
}

void Autoplay::OnTurntable() {
    auto* panel = InGame();
    auto* view = panel != nullptr ? panel->_selectButtonPanel.Get() : nullptr;
    auto* button = view != nullptr ? view->_button.Get() : nullptr;
    if (button == nullptr) return;
    if (!Waited(1.0f)) return;
    const bool buyable = !view->InInventory() && button->IsInteractable();
    // Turn at least once and buy the first item the coins reach. Without coins take the first owned item;
    // with coins look all the way round for something to buy first.
    int turntableSize = 0;
    for (auto* table : Scene().FindObjectsOfType<Hushvale::SelectBaseBehaviour>())
        turntableSize = std::max(turntableSize, static_cast<int>(table->Selectables().size()));
    const int lookFor = Hushvale::PlayerData::Instance().CurrencyAmount() > 0 ? turntableSize : 1;
    const bool take = _swipes >= 1 && button->IsInteractable() && (buyable || _swipes >= lookFor);
    if (!take) {
        ++_swipes;
        _frame = 0;
        Send(Touch::Down, SceneSpot());
        _gesture = Gesture::Swipe;
        return;
    }
    _swipes = 0;
    Click(&button->Owner());
}

bool Autoplay::OnPerformance() {
    if (!Performing(Streamer())) {
        _tapped = false;
        _triggerChosen = false;
        _lastProgress = 0.0f;
        return false;
    }
    if (!_tapped) {
        if (!Waited(1.0f)) return true;
        Tap(ItemSpot(_taps++));
        _tapped = true;
        _triggerChosen = false;
        return true;
    }
    // The buttons that come with a picked item: press one. Once a trigger is chosen, buttons that come
    // back with a pause only mean the finger should move again.
    if (auto buttons = TriggerButtons(); !buttons.empty() && !_triggerChosen) {
        if (!Waited(1.0f)) return true;
        // Rotate through the triggers so every kind gets played.
        Click(&buttons[static_cast<std::size_t>(_triggers++) % buttons.size()]->Owner());
        _triggerChosen = true;
        _hintWait = 0.0f;
        return true;
    }
    // A chosen trigger sends the hands to the item and then shows the drag hint; the drag that starts
    // the performance must begin while the hint shows (a few seconds at most, or drag anyway).
    if (_hintWait >= 0.0f) {
        _hintWait += engine::Application::Current().Clock().unscaledDeltaTime;
        if (!HintShowing() && _hintWait < 5.0f) return true;
        _hintWait = -1.0f;
        _waited = 0.0f;
    }
    // Drag over the item (also when no buttons came: some streamers perform straight away).
    if (!Waited(0.5f)) return true;
    _centre = DragSpot();
    _angle = 0.0f;
    _still = 0.0f;
    _lastProgress = ShownProgress(Streamer());
    Send(Touch::Down, _centre + engine::Vector2{kCircleRadius, 0.0f});
    _gesture = Gesture::Perform;
    return true;
}

void Autoplay::Update() {
    if (_gesture == Gesture::Swipe) return ContinueSwipe();
    if (_gesture == Gesture::Perform) return ContinuePerform();
    if (Covered() || CameraMoving()) {
        _waited = 0.0f;
        return;
    }
    auto* panels = VantorNavigation::Nav::Panel();
    auto* gameOver = panels != nullptr ? dynamic_cast<Hushvale::GameOverPanel*>(panels->ActivePanelView()) : nullptr;
    if (auto* claim = gameOver != nullptr ? gameOver->ClaimButton() : nullptr;
        claim != nullptr && claim->Owner().ActiveInHierarchy() && claim->IsInteractable()) {
        if (Waited(1.0f)) Click(&claim->Owner());
        return;
    }
    auto* panel = InGame();
    if (panel == nullptr) return;
    if (auto* type = panel->_asmrTypePanel.Get(); Visible(type)) {
        if (!Waited(1.0f)) return;
        // Alternate: video levels show the turntable, stream levels go straight to the performance.
        const char* name = _choices++ % 2 == 0 ? "VideoButton" : "StreamButton";
        if (auto* button = type->Find(name)) Click(button);
        return;
    }
    if (Visible(panel->SelectButtonParent())) return OnTurntable();
    OnPerformance();
}

}  // namespace app
