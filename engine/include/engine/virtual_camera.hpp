#pragma once
// Virtual cameras (shots) and the brain on a real camera that follows the live one and blends
// between them.
//
// The live virtual camera is the enabled one on an active object with the highest priority; among
// equals, the one enabled last. Each late update the brain notices a change of live camera and
// either cuts to it or blends from where the camera is to the new shot with its default blend:
// position along a straight line, rotation along the shorter arc, the lens in step. A change during
// a blend starts a new blend from the picture as it is at that moment. The first live camera is
// cut to. Blends run on scaled time unless ignoreTimeScale is set.
//
// IsBlending() is true from the late update that starts a blend up to the one that reaches its end
// (which places the camera exactly on the new shot).
//
// A virtual camera with a follow target keeps the offset it had from the target when the target was
// set; one with a look-at target turns to face it. Without targets it is where its object is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/event.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/render_world.hpp"

namespace engine {

class Application;
class Camera;
class VirtualCameraRegistry;

struct LensSettings {
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
};

enum class BlendStyle { Cut, EaseInOut, EaseIn, EaseOut, HardIn, HardOut, Linear, Custom };

struct BlendDefinition {
    BlendStyle style = BlendStyle::EaseInOut;
    float time = 2.0f;
    std::function<float(float)> customCurve;  // for Custom: 0..1 progress to 0..1 weight

    BlendDefinition() = default;
    BlendDefinition(BlendStyle s, float seconds) : style(s), time(seconds) {}
    bool IsCut() const { return style == BlendStyle::Cut || !(time > 0.0f); }
    // Weight of the new shot at progress t in [0, 1].
    float Evaluate(float t) const;
};

struct CameraState {
    Vector3 position;
    Quaternion rotation;
    LensSettings lens;

    static CameraState Lerp(const CameraState& a, const CameraState& b, float t);
};

class VirtualCamera : public Component {
public:
    int priority = 10;
    LensSettings lens;

    SceneObject* Follow() const { return follow_.Get(); }
    // Keeps the present offset from the target.
    void SetFollow(SceneObject* target);
    SceneObject* LookAt() const { return lookAt_.Get(); }
    void SetLookAt(SceneObject* target) { lookAt_ = Ref<SceneObject>(target); }
    Vector3 FollowOffset() const { return followOffset_; }
    void SetFollowOffset(const Vector3& offset) { followOffset_ = offset; }

    // Moves its object to the shot (follow and look-at) and returns it.
    CameraState UpdateState();
    // Whether some brain is showing this shot now (alone or as a blend's new shot).
    bool IsLive() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class VirtualCameraRegistry;
    Ref<SceneObject> follow_;
    Ref<SceneObject> lookAt_;
    Vector3 followOffset_;
    VirtualCameraRegistry* registry_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
    std::uint64_t enableSequence_ = 0;
};

// On the object of a Camera; drives that camera's transform and lens.
class CameraBrain : public Component {
public:
    BlendDefinition defaultBlend;  // ease in-out, 2 s
    bool ignoreTimeScale = false;
    // The middle of every shot that holds its subject, as an aspect (width / height) of the shot's own
    // height; 0 leaves the lens alone. On a screen narrower than that the lens widens, up to
    // maxFieldOfView, so that middle keeps its width, and past that the camera steps back along its
    // view, so the subject (the look-at target, else focusDistance ahead) still fits.
    float subjectAspect = 0.0f;
    float maxFieldOfView = 80.0f;
    float focusDistance = 1.5f;

    VirtualCamera* ActiveVirtualCamera() const { return live_.Get(); }
    bool IsBlending() const { return blending_; }
    // 0..1 through the running blend; 1 when not blending.
    float BlendProgress() const;
    float BlendDuration() const { return blending_ ? blendTime_ : 0.0f; }
    // The picture the brain put on the camera in its last update.
    const CameraState& CurrentState() const { return current_; }

    // (incoming, outgoing) when the live camera changes; outgoing is null for the first one.
    Event<VirtualCamera*, VirtualCamera*> cameraActivated;

    // The brain on the main camera, or null.
    static CameraBrain* Main();

protected:
    void LateUpdate() override;

private:
    void Apply(const CameraState& s);
    // The shot as the screen's aspect needs it.
    CameraState Framed(const CameraState& s) const;
    Ref<VirtualCamera> live_;
    Ref<VirtualCamera> outgoing_;
    CameraState from_;       // the start picture of the blend (a snapshot when interrupted)
    bool fromLive_ = false;  // blend from the outgoing camera as it moves, not from a snapshot
    CameraState current_;
    bool blending_ = false;
    BlendDefinition blend_;
    float blendTime_ = 0.0f;
    double elapsed_ = 0.0;
    bool hasState_ = false;
};

// Service of the application: the enabled virtual cameras.
class VirtualCameraRegistry {
public:
    explicit VirtualCameraRegistry(Application& app);
    static VirtualCameraRegistry& Current();
    const std::vector<VirtualCamera*>& Cameras() const { return cameras_.Items(); }
    // Highest priority, then the latest enabled; null when there is none.
    VirtualCamera* Live() const;

private:
    friend class VirtualCamera;
    detail::ComponentList<VirtualCamera> cameras_;
    std::uint64_t sequence_ = 0;
};

}  // namespace engine
