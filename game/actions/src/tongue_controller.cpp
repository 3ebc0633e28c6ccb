/*
 * Moves the tongue to an item, runs its looping lick pattern and raises success words at its place
 * on the screen. TongueController finds the item's tongue point and keeps the word timer, while
 * TongueBehaviour owns the motion, the model's visibility and the splash. Get stores the lick
 * point, Lick circles around the current position, Pause returns to the stored point, and Release
 * or PutAway goes back to the rest position taken in Initialize. Each new motion depends on the
 * earlier tweens of the owner being killed first.
 */
#include "game/actions/tongue_controller.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/random.hpp"
#include "engine/tween.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/trigger_kinds.hpp"

namespace Hushvale {

std::vector<engine::Vector3> TongueBehaviour::CreatePath() {
    // The eight points lie around the current position at the same depth: first up, right, down
    // and left, then the four diagonals. From (1, 2, 3) the first is (1, 2.05, 3) and the fifth
    // (1.05, 2.05, 3).
    const auto p = GetTransform().Position();
    constexpr float d = 0.05f;
    _path = {{p.x, p.y + d, p.z},     {p.x + d, p.y, p.z},     {p.x, p.y - d, p.z},     {p.x - d, p.y, p.z},
             {p.x + d, p.y + d, p.z}, {p.x - d, p.y - d, p.z}, {p.x + d, p.y - d, p.z}, {p.x - d, p.y + d, p.z}};
    return _path;
}

void TongueBehaviour::Initialize() {
    CreatePath();
    _mainCamera = engine::Camera::Main();
    // Release and PutAway return here, so this must be read before anything moves the tongue.
    _initialPosition = GetTransform().Position();
    ShowModel(false);
}

void TongueBehaviour::Dispose() { engine::Tweens().KillTweensOf(&Owner(), false); }

void TongueBehaviour::MoveTo(engine::Vector3 position, float duration, std::function<void()> onComplete) {
    // A lick loop left running would pull the owner away from the new target.
    engine::Tweens().KillTweensOf(&Owner(), false);
    _licking = false;
    engine::Tweens().Move(&Owner(), position, duration).OnComplete([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
    });
}

void TongueBehaviour::Get(engine::Vector3 position, std::function<void()> onComplete) {
    // Kept as the centre of the licking: Pause returns to it and LateUpdate aims the model at it.
    _itemInitialPosition = position;
    ShowModel(true);
    MoveTo(position, 0.5f, std::move(onComplete));
}

void TongueBehaviour::Release(std::function<void()> onComplete) {
    if (auto* splash = _splashParticle.Get()) splash->Stop();
    // The move ends half a second later, when the tongue may be gone, so the callback holds a Ref.
    // The model is hidden before onComplete runs, and onComplete does not depend on the tongue
    // still being there.
    engine::Ref<TongueBehaviour> self(this);
    MoveTo(_initialPosition, 0.5f, [self, onComplete = std::move(onComplete)] {
        // Back at rest the tongue is out of the picture.
        if (auto* tongue = self.Get()) tongue->ShowModel(false);
        if (onComplete) onComplete();
    });
}

void TongueBehaviour::PutAway() {
    // Unlike Release this takes effect at once: particles already in the air are cleared, the
    // position jumps and no callback is called.
    if (auto* splash = _splashParticle.Get()) splash->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
    engine::Tweens().KillTweensOf(&Owner(), false);
    _licking = false;
    GetTransform().SetPosition(_initialPosition);
    ShowModel(false);
}

void TongueBehaviour::ShowModel(bool shown) {
    if (auto* model = _model.Get()) model->SetActive(shown);
}

void TongueBehaviour::LateUpdate() {
    auto* model = _model.Get();
    if (model == nullptr || !model->ActiveSelf()) return;
    const auto* camera = _mainCamera.Get() != nullptr ? _mainCamera.Get() : engine::Camera::Main();
    if (camera == nullptr) return;
    // From just below the viewer's eye into the lick point, so its upper side shows: the pattern moves
    // the tip, the tongue keeps its heading.
    const auto forward = _itemInitialPosition - (camera->GetTransform().Position() + engine::Vector3{0, -0.35f, 0});
    // A direction needs some length to give a rotation, so closer than 0.0001 units the model
    // keeps the one it has.
    if (forward.sqrMagnitude() > 1e-8f) model->GetTransform().SetRotation(engine::Quaternion::LookRotation(forward));
}

void TongueBehaviour::Lick() {
    if (auto* splash = _splashParticle.Get()) splash->Play();
    // The path is rebuilt around where the tongue is now, so it should stand on the lick point
    // when this is called.
    const auto path = CreatePath();
    _licking = true;
    engine::Tweens()
        .Path(&Owner(), path, 1.5f, 10)
        .SetOrientToPath(true)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo);
}

void TongueBehaviour::Pause() {
    if (auto* splash = _splashParticle.Get()) splash->Stop();
    engine::Tweens().KillTweensOf(&Owner(), false);
    _licking = false;
    // Going back to the centre keeps the pattern in place: Resume calls Lick, which would
    // otherwise build its path around whatever point the pause caught.
    GetTransform().SetPosition(_itemInitialPosition);
}

bool TongueBehaviour::ModelShown() const {
    if (!Owner().ActiveInHierarchy()) return false;
    for (auto* renderer : Owner().GetComponentsInChildren<engine::MeshRenderer>(false))
        if (renderer->Owner().ActiveInHierarchy()) return true;
    return false;
}

engine::Rect TongueBehaviour::ScreenBounds(const engine::Camera& camera) const {
    // The limits start inside out so that the first corner replaces all four. With no renderer
    // they stay that way, and the last line returns an empty Rect.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto* renderer : Owner().GetComponentsInChildren<engine::MeshRenderer>(true)) {
        const auto b = renderer->WorldBounds();
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose max or min for x, y and z, which covers all eight
            // corners of the box. For i = 5 that is max x, min y, max z.
            const engine::Vector3 corner{(i & 1) != 0 ? b.max().x : b.min().x, (i & 2) != 0 ? b.max().y : b.min().y,
                                         (i & 4) != 0 ? b.max().z : b.min().z};
            const auto p = camera.WorldToScreenPoint(corner);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    return x1 < x0 ? engine::Rect{} : engine::Rect{x0, y0, x1 - x0, y1 - y0};
}

void TongueBehaviour::ShootSuccessWord() {
    if (!SuccessWords::InGamePanelActive()) return;
    const float r = engine::Random::Range(0.1f, 0.15f);
    const auto p = GetTransform().Position();
    // The word appears up and to the left of the tongue in world space: with r = 0.1, (1, 2, 3)
    // becomes (0.9, 2.1, 3).
    const engine::Vector3 world{p.x - r, p.y + r, p.z};
    const auto* camera = _mainCamera.Get() != nullptr ? _mainCamera.Get() : engine::Camera::Main();
    const auto screen = camera != nullptr ? camera->WorldToScreenPoint(world) : world;
    SuccessWords::LevelWordShot.Raise(engine::Vector2{screen.x, screen.y});
}

void TongueController::Initialize() {
    // This comes before Toggle(false), which puts the tongue away at the rest position recorded
    // here.
    if (auto* tongue = _tongue.Get()) tongue->Initialize();
    Toggle(false);
}

void TongueController::Toggle(bool b) {
    _on = b;
    auto* tongue = _tongue.Get();
    if (tongue == nullptr) return;
    // Switched off mid-way (the performance succeeded), it does not carry its motion into the next level.
    if (!b) tongue->PutAway();
    tongue->Owner().SetActive(b);
}

void TongueController::Dispose() {
    if (auto* tongue = _tongue.Get()) engine::Tweens().KillTweensOf(&tongue->Owner(), false);
}

void TongueController::Release() {
    if (auto* tongue = _tongue.Get()) tongue->Release(nullptr);
}

void TongueController::Lick() {
    if (auto* tongue = _tongue.Get()) tongue->Lick();
}

void TongueController::Pause() {
    _lickTime = 0.0f;
    _lickStarted = false;
    if (auto* tongue = _tongue.Get()) tongue->Pause();
}

void TongueController::Resume() {
    _lickStarted = true;
    if (auto* tongue = _tongue.Get()) tongue->Lick();
}

void TongueController::Get(BaseItemBehaviour& item, const TriggerKind& kind, std::function<void()> onArrived) {
    const auto* data = item.TongueData(kind);
    auto* point = data != nullptr ? data->TonguePoint() : nullptr;
    auto* tongue = _tongue.Get();
    // When the tongue, the item's data or its point is missing, nothing moves and onArrived is not
    // called.
    if (tongue != nullptr && point != nullptr) tongue->Get(point->GetTransform().Position(), std::move(onArrived));
}

TriggerPerformer* TonguePerformer() { return TongueController::Instance(); }

void TongueController::Update() {
    if (!_lickStarted) return;
    _lickTime += engine::Application::Current().Clock().deltaTime;
    // The count restarts from zero after each word, so time beyond the limit is not carried over.
    if (_lickLimit > _lickTime) return;
    _lickTime = 0.0f;
    if (auto* tongue = _tongue.Get()) tongue->ShootSuccessWord();
    ++_wordsShot;
}

}  // namespace Hushvale
