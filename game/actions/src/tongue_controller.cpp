#include "game/actions/tongue_controller.hpp"

#include "engine/application.hpp"
#include "engine/random.hpp"
#include "engine/tween.hpp"
#include "game/actions/hands_controller.hpp"
#include "game/actions/trigger_kinds.hpp"

namespace Hushvale {

std::vector<engine::Vector3> TongueBehaviour::CreatePath() {
    const auto p = GetTransform().Position();
    constexpr float d = 0.05f;
    _path = {{p.x, p.y + d, p.z},     {p.x + d, p.y, p.z},     {p.x, p.y - d, p.z},     {p.x - d, p.y, p.z},
             {p.x + d, p.y + d, p.z}, {p.x - d, p.y - d, p.z}, {p.x + d, p.y - d, p.z}, {p.x - d, p.y + d, p.z}};
    return _path;
}

void TongueBehaviour::Initialize() {
    CreatePath();
    _mainCamera = engine::Camera::Main();
    _initialPosition = GetTransform().Position();
}

void TongueBehaviour::Dispose() { engine::Tweens().KillTweensOf(&Owner(), false); }

void TongueBehaviour::MoveTo(engine::Vector3 position, float duration, std::function<void()> onComplete) {
    engine::Tweens().KillTweensOf(&Owner(), false);
    engine::Tweens().Move(&Owner(), position, duration).OnComplete([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
    });
}

void TongueBehaviour::Get(engine::Vector3 position, std::function<void()> onComplete) {
    _itemInitialPosition = position;
    MoveTo(position, 0.5f, std::move(onComplete));
}

void TongueBehaviour::Release(std::function<void()> onComplete) {
    MoveTo(_initialPosition, 0.5f, std::move(onComplete));
}

void TongueBehaviour::Lick() {
    if (auto* splash = _splashParticle.Get()) splash->Play();
    const auto path = CreatePath();
    engine::Tweens()
        .Path(&Owner(), path, 1.5f, 10)
        .SetOrientToPath(true)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo);
}

void TongueBehaviour::Pause() {
    if (auto* splash = _splashParticle.Get()) splash->Stop();
    engine::Tweens().KillTweensOf(&Owner(), false);
    GetTransform().SetPosition(_itemInitialPosition);
}

void TongueBehaviour::ShootSuccessWord() {
    if (!SuccessWords::InGamePanelActive()) return;
    const float r = engine::Random::Range(0.1f, 0.15f);
    const auto p = GetTransform().Position();
    const engine::Vector3 world{p.x - r, p.y + r, p.z};
    const auto* camera = _mainCamera.Get() != nullptr ? _mainCamera.Get() : engine::Camera::Main();
    const auto screen = camera != nullptr ? camera->WorldToScreenPoint(world) : world;
    SuccessWords::LevelWordShot.Raise(engine::Vector2{screen.x, screen.y});
}

void TongueController::Initialize() {
    if (auto* tongue = _tongue.Get()) tongue->Initialize();
    Toggle(false);
}

void TongueController::Toggle(bool b) {
    _on = b;
    if (auto* tongue = _tongue.Get()) tongue->Owner().SetActive(b);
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
    if (tongue != nullptr && point != nullptr) tongue->Get(point->GetTransform().Position(), std::move(onArrived));
}

TriggerPerformer* TonguePerformer() { return TongueController::Instance(); }

void TongueController::Update() {
    if (!_lickStarted) return;
    _lickTime += engine::Application::Current().Clock().deltaTime;
    if (_lickLimit > _lickTime) return;
    _lickTime = 0.0f;
    if (auto* tongue = _tongue.Get()) tongue->ShootSuccessWord();
    ++_wordsShot;
}

}  // namespace Hushvale
