/*
 * Turns static camera requests into events that a controller in the scene answers, so callers need
 * no reference to it. Awake collects the virtual cameras and subscribes; from then until OnDestroy
 * each request leaves the named camera active among them, picks an eased blend or a cut, and may
 * also set a target or wait for the blend to end. A request raised while no controller is
 * subscribed has no effect. The main camera and its brain are cached for the whole program and
 * looked up again when the cached one is gone.
 */
#include "game/stream/camera_controller.hpp"

#include "engine/application.hpp"

namespace Hushvale {

// One event per shape of request: each ChangeCamera overload raises its own, and Awake pairs it
// with the handler of the same arguments.
engine::StaticEvent<engine::VirtualCamera*> CameraController::_changeCameraType;
engine::StaticEvent<engine::VirtualCamera*, bool> CameraController::_changeCameraTypeBlend;
engine::StaticEvent<engine::VirtualCamera*, engine::SceneObject*> CameraController::_changeCameraTypeandTarget;
engine::StaticEvent<engine::VirtualCamera*, engine::SceneObject*, std::function<void()>>
    CameraController::_changeCameraTypeTargetAction;
engine::StaticEvent<engine::VirtualCamera*, std::function<void()>> CameraController::_changeCameraTypeAction;

namespace {
engine::Ref<engine::Camera> g_camera;
engine::Ref<engine::CameraBrain> g_cameraBrain;
// These references belong to no component, so they need their own reset to keep a restarted game
// from starting with the old run's camera.
engine::ResetOnRestart g_reset([] {
    g_camera = {};
    g_cameraBrain = {};
});
}  // namespace

void CameraController::ChangeCamera(engine::VirtualCamera* camera) { _changeCameraType.Raise(camera); }

void CameraController::ChangeCamera(engine::VirtualCamera* camera, bool cut) {
    _changeCameraTypeBlend.Raise(camera, cut);
}

void CameraController::ChangeCamera(engine::VirtualCamera* camera, engine::SceneObject* target) {
    _changeCameraTypeandTarget.Raise(camera, target);
}

void CameraController::ChangeCamera(engine::VirtualCamera* camera, engine::SceneObject* target,
                                    std::function<void()> onBlendComplete) {
    _changeCameraTypeTargetAction.Raise(camera, target, std::move(onBlendComplete));
}

void CameraController::ChangeCamera(engine::VirtualCamera* camera, std::function<void()> onBlendComplete) {
    _changeCameraTypeAction.Raise(camera, std::move(onBlendComplete));
}

engine::Camera* CameraController::MainCamera() {
    if (g_camera.Get() == nullptr) g_camera = engine::Ref<engine::Camera>(engine::Camera::Main());
    return g_camera.Get();
}

// Only the main camera's own object is searched. A null result is not remembered as an answer, so
// the next call tries again.
engine::CameraBrain* CameraController::MainCameraBrain() {
    if (g_cameraBrain.Get() == nullptr) {
        auto* camera = MainCamera();
        g_cameraBrain = engine::Ref<engine::CameraBrain>(
            camera != nullptr ? camera->Owner().GetComponent<engine::CameraBrain>() : nullptr);
    }
    return g_cameraBrain.Get();
}

void CameraController::Awake() {
    _defaultBlend = engine::BlendDefinition(engine::BlendStyle::EaseInOut, 2.0f);
    _cutBlend = engine::BlendDefinition(engine::BlendStyle::Cut, 0.0f);
    // Starting from the parent also finds cameras that are siblings of this object. The list is
    // taken once, so a camera added later is not switched by requests.
    auto* root = Owner().Parent() != nullptr ? Owner().Parent() : &Owner();
    for (auto* camera : root->GetComponentsInChildren<engine::VirtualCamera>(true))
        _virtualCameras.emplace_back(camera);
    _cameraRequests.Add(_changeCameraType.Subscribe(this, &CameraController::OnChangeCamera));
    _cameraRequests.Add(_changeCameraTypeBlend.Subscribe(this, &CameraController::OnChangeCameraBlend));
    _cameraRequests.Add(_changeCameraTypeandTarget.Subscribe(this, &CameraController::OnChangeCameraTarget));
    _cameraRequests.Add(_changeCameraTypeTargetAction.Subscribe(this, &CameraController::OnChangeCameraTargetAction));
    _cameraRequests.Add(_changeCameraTypeAction.Subscribe(this, &CameraController::OnChangeCameraAction));
}

// Stopping the wait as well keeps a blend callback from running for a controller that is gone.
void CameraController::OnDestroy() {
    _cameraRequests.Clear();
    StopBlendRoutine();
}

void CameraController::ChangeCameraInternal(engine::VirtualCamera* camera, bool cut) {
    // The blend is set in the same call as the switch, because the brain notices the switch only
    // in its late update and needs the right blend by then.
    if (auto* brain = MainCameraBrain()) brain->defaultBlend = cut ? _cutBlend : _defaultBlend;
    // A null camera, or one that is not in the list, turns every listed camera off.
    for (auto& ref : _virtualCameras)
        if (auto* each = ref.Get()) each->Owner().SetActive(each == camera);
}

void CameraController::OnChangeCamera(engine::VirtualCamera* camera) { ChangeCameraInternal(camera, false); }

void CameraController::OnChangeCameraBlend(engine::VirtualCamera* camera, bool cut) {
    ChangeCameraInternal(camera, cut);
}

void CameraController::OnChangeCameraTarget(engine::VirtualCamera* camera, engine::SceneObject* target) {
    ChangeCameraInternal(camera, false);
    SetTarget(camera, target);
}

void CameraController::OnChangeCameraTargetAction(engine::VirtualCamera* camera, engine::SceneObject* target,
                                                  std::function<void()> onBlendComplete) {
    // The wait yields before it does anything else, so the target below is set before the callback
    // can run.
    OnChangeCameraAction(camera, std::move(onBlendComplete));
    SetTarget(camera, target);
}

void CameraController::OnChangeCameraAction(engine::VirtualCamera* camera, std::function<void()> onBlendComplete) {
    ChangeCameraInternal(camera, false);
    // A newer request with a callback replaces the pending wait, and the older callback is then
    // never called. Requests without a callback leave the wait running; it then ends when the
    // newer shot has settled.
    StopBlendRoutine();
    _cameraBlendRoutine = engine::Application::Current().Service<engine::RoutineRunner>().Start(
        WaitForBlend(std::move(onBlendComplete)), this);
}

void CameraController::SetTarget(engine::VirtualCamera* camera, engine::SceneObject* target) {
    if (camera == nullptr) return;
    camera->SetFollow(target);
    camera->SetLookAt(target);
}

engine::Routine CameraController::WaitForBlend(std::function<void()> onBlendComplete) {
    co_yield engine::WaitForFixedUpdate{};
    // The brain notices the switch in its late update: wait until it shows the live shot and has
    // finished blending to it, so a switch made before that update is not reported done at once.
    auto settled = [] {
        auto* brain = MainCameraBrain();
        // Without a brain there is no blend to wait for, so the callback still comes after the
        // fixed update.
        if (brain == nullptr) return true;
        return !brain->IsBlending() && brain->ActiveVirtualCamera() == engine::VirtualCameraRegistry::Current().Live();
    };
    co_yield engine::WaitUntil(settled);
    // The handle is emptied before the callback, which may itself request a camera:
    // StopBlendRoutine then finds nothing to stop instead of stopping the routine that is still
    // running.
    _cameraBlendRoutine = {};
    if (onBlendComplete) onBlendComplete();
}

void CameraController::StopBlendRoutine() {
    if (_cameraBlendRoutine.Empty()) return;
    engine::Application::Current().Service<engine::RoutineRunner>().Stop(_cameraBlendRoutine);
    _cameraBlendRoutine = {};
}

}  // namespace Hushvale
