#pragma once
// The camera director: one virtual camera of the level is active at a time and the main camera's
// brain blends to it. Callers switch through the class-level ChangeCamera forms and need no
// reference to the controller; while no controller exists the calls do nothing.
#include <functional>
#include <vector>

#include "engine/camera.hpp"
#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/virtual_camera.hpp"

namespace Hushvale {

class CameraController : public engine::Component {
public:
    static void ChangeCamera(engine::VirtualCamera* camera);
    static void ChangeCamera(engine::VirtualCamera* camera, bool cut);
    static void ChangeCamera(engine::VirtualCamera* camera, engine::SceneObject* target);
    static void ChangeCamera(engine::VirtualCamera* camera, engine::SceneObject* target,
                             std::function<void()> onBlendComplete);
    static void ChangeCamera(engine::VirtualCamera* camera, std::function<void()> onBlendComplete);

    // The main camera and its brain, looked up again whenever the cached one is gone.
    static engine::Camera* MainCamera();
    static engine::CameraBrain* MainCameraBrain();

    const std::vector<engine::Ref<engine::VirtualCamera>>& VirtualCameras() const { return _virtualCameras; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void ChangeCameraInternal(engine::VirtualCamera* camera, bool cut);
    void OnChangeCamera(engine::VirtualCamera* camera);
    void OnChangeCameraBlend(engine::VirtualCamera* camera, bool cut);
    void OnChangeCameraTarget(engine::VirtualCamera* camera, engine::SceneObject* target);
    void OnChangeCameraTargetAction(engine::VirtualCamera* camera, engine::SceneObject* target,
                                    std::function<void()> onBlendComplete);
    void OnChangeCameraAction(engine::VirtualCamera* camera, std::function<void()> onBlendComplete);
    static void SetTarget(engine::VirtualCamera* camera, engine::SceneObject* target);
    engine::Routine WaitForBlend(std::function<void()> onBlendComplete);
    void StopBlendRoutine();

    static engine::StaticEvent<engine::VirtualCamera*> _changeCameraType;
    static engine::StaticEvent<engine::VirtualCamera*, bool> _changeCameraTypeBlend;
    static engine::StaticEvent<engine::VirtualCamera*, engine::SceneObject*> _changeCameraTypeandTarget;
    static engine::StaticEvent<engine::VirtualCamera*, engine::SceneObject*, std::function<void()>>
        _changeCameraTypeTargetAction;
    static engine::StaticEvent<engine::VirtualCamera*, std::function<void()>> _changeCameraTypeAction;

    std::vector<engine::Ref<engine::VirtualCamera>> _virtualCameras;
    engine::BlendDefinition _defaultBlend;
    engine::BlendDefinition _cutBlend;
    engine::RoutineHandle _cameraBlendRoutine;
    engine::SubscriptionSet _cameraRequests;  // the ChangeCamera forms', from Awake to OnDestroy
};

}  // namespace Hushvale
