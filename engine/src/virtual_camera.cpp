/*
 * Chooses one virtual camera by priority and drives the real camera from it, blending when the
 * choice changes. Virtual cameras join a registry while enabled; each LateUpdate the brain asks
 * that registry for the winner, pulls its state, mixes it with the outgoing state if a blend is
 * running, and writes the result to its own transform and camera. The brain remembers the state
 * before any aspect correction, so a new blend starts from uncorrected values.
 */
#include "engine/virtual_camera.hpp"

#include <algorithm>
#include <cmath>

#include "engine/application.hpp"
#include "engine/camera.hpp"

namespace engine {

// Maps progress to blend weight: at t = 0.25 EaseInOut gives 0.156, EaseIn 0.0625 and EaseOut
// 0.4375. A custom curve is clamped, so it cannot overshoot, and without a curve the blend is
// linear.
float BlendDefinition::Evaluate(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (style) {
        case BlendStyle::Cut: return 1.0f;
        case BlendStyle::EaseInOut: return t * t * (3.0f - 2.0f * t);
        case BlendStyle::EaseIn: return t * t;
        case BlendStyle::EaseOut: return 1.0f - (1.0f - t) * (1.0f - t);
        case BlendStyle::HardIn: return t * t * t;
        case BlendStyle::HardOut: return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        case BlendStyle::Linear: return t;
        case BlendStyle::Custom: return customCurve ? std::clamp(customCurve(t), 0.0f, 1.0f) : t;
    }
    return t;
}

CameraState CameraState::Lerp(const CameraState& a, const CameraState& b, float t) {
    CameraState s;
    s.position = Vector3::LerpUnclamped(a.position, b.position, t);
    s.rotation = Quaternion::Slerp(a.rotation, b.rotation, t);
    s.lens.fieldOfView = a.lens.fieldOfView + (b.lens.fieldOfView - a.lens.fieldOfView) * t;
    s.lens.nearClipPlane = a.lens.nearClipPlane + (b.lens.nearClipPlane - a.lens.nearClipPlane) * t;
    s.lens.farClipPlane = a.lens.farClipPlane + (b.lens.farClipPlane - a.lens.farClipPlane) * t;
    return s;
}

// ---- VirtualCamera ----

void VirtualCamera::SetFollow(SceneObject* target) {
    follow_ = Ref<SceneObject>(target);
    // The offset is taken from where the camera stands at this call, so position the camera before
    // setting its target.
    if (target != nullptr) followOffset_ = GetTransform().Position() - target->GetTransform().Position();
}

CameraState VirtualCamera::UpdateState() {
    Transform& t = GetTransform();
    // Follow comes before look-at, because the direction must be measured from the new position.
    if (SceneObject* f = follow_.Get()) t.SetPosition(f->GetTransform().Position() + followOffset_);
    if (SceneObject* l = lookAt_.Get()) {
        const Vector3 dir = l->GetTransform().Position() - t.Position();
        // Closer than about 1e-6 units there is no usable direction, so the old rotation stays.
        if (dir.sqrMagnitude() > 1e-12f) t.SetRotation(Quaternion::LookRotation(dir));
    }
    return {t.Position(), t.Rotation(), lens};
}

bool VirtualCamera::IsLive() const {
    for (Camera* c : RenderWorld::Current().Cameras())
        if (auto* brain = c->GetComponent<CameraBrain>(); brain != nullptr && brain->ActiveVirtualCamera() == this)
            return true;
    return false;
}

void VirtualCamera::OnEnable() {
    if (!Application::HasCurrent()) return;
    // Kept so that OnDisable removes the camera from the registry it joined. It stays null if
    // there was no application, and OnDisable then removes nothing.
    registry_ = &VirtualCameraRegistry::Current();
    enableSequence_ = ++registry_->sequence_;
    registry_->cameras_.Add(this, slot_);
}

void VirtualCamera::OnDisable() {
    if (registry_ != nullptr) registry_->cameras_.Remove(slot_);
    registry_ = nullptr;
}

// ---- registry ----

VirtualCameraRegistry::VirtualCameraRegistry(Application& /*app*/) {}

VirtualCameraRegistry& VirtualCameraRegistry::Current() {
    return Application::Current().Service<VirtualCameraRegistry>();
}

// Highest priority wins and ties go to the camera enabled last, whatever the order of the items.
// With no candidate the result is null.
VirtualCamera* VirtualCameraRegistry::Live() const {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : cameras_.Items()) {
        if (v->IsDestroyPending() || v->Owner().IsDestroyPending()) continue;
        if (best == nullptr || v->priority > best->priority ||
            (v->priority == best->priority && v->enableSequence_ > best->enableSequence_))
            best = v;
    }
    return best;
}

// ---- CameraBrain ----

CameraBrain* CameraBrain::Main() {
    Camera* main = Camera::Main();
    return main != nullptr ? main->GetComponent<CameraBrain>() : nullptr;
}

float CameraBrain::BlendProgress() const {
    if (!blending_ || blendTime_ <= 0.0f) return 1.0f;
    return std::clamp(static_cast<float>(elapsed_ / blendTime_), 0.0f, 1.0f);
}

// Widens the vertical angle on a view narrower than subjectAspect, so the same width stays
// visible. A 60 degree lens with subjectAspect 16:9 on a square view needs tan 30 * 1.778 = 1.026,
// about 91.5 degrees.
CameraState CameraBrain::Framed(const CameraState& s) const {
    const auto* cam = GetComponent<Camera>();
    if (subjectAspect <= 0.0f || cam == nullptr || cam->Orthographic()) return s;
    const float aspect = cam->Aspect();
    if (!(aspect > 0.0f) || aspect >= subjectAspect) return s;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double tanHalf = std::tan(s.lens.fieldOfView * 0.5 * kRad);
    const double wanted = tanHalf * subjectAspect / aspect;  // the vertical half-angle's tangent that keeps the width
    // A lens already wider than maxFieldOfView raises the limit to its own angle; 170 keeps the
    // tangent well short of its blow-up at 180.
    const double maxFov = std::clamp(static_cast<double>(std::max(maxFieldOfView, s.lens.fieldOfView)), 1.0, 170.0);
    const double maxTan = std::tan(maxFov * 0.5 * kRad);
    CameraState out = s;
    if (wanted <= maxTan) {
        out.lens.fieldOfView = static_cast<float>(2.0 * std::atan(wanted) / kRad);
        return out;
    }
    out.lens.fieldOfView = static_cast<float>(maxFov);
    float distance = focusDistance;
    if (const VirtualCamera* v = live_.Get(); v != nullptr && v->LookAt() != nullptr)
        distance = (v->LookAt()->GetTransform().Position() - s.position).magnitude();
    // Visible width grows with distance times tangent, so stepping back supplies what the angle
    // cannot. With a 75 degree limit the example above gives 1.026 / 0.767 - 1 = 0.34, or 3.4
    // units at distance 10.
    const float back = distance * static_cast<float>(wanted / maxTan - 1.0);
    out.position = s.position - (s.rotation * Vector3{0, 0, 1}) * back;
    return out;
}

void CameraBrain::Apply(const CameraState& unframed) {
    // Stored before framing, since blending from a framed state would apply the widening twice.
    current_ = unframed;
    hasState_ = true;
    const CameraState s = Framed(unframed);
    Transform& t = GetTransform();
    t.SetPosition(s.position);
    t.SetRotation(s.rotation);
    if (auto* cam = GetComponent<Camera>()) {
        cam->SetFieldOfView(s.lens.fieldOfView);
        cam->SetNearClipPlane(s.lens.nearClipPlane);
        cam->SetFarClipPlane(s.lens.farClipPlane);
    }
}

void CameraBrain::LateUpdate() {
    const FrameClock& clock = Application::Current().Clock();
    const float dt = ignoreTimeScale ? clock.unscaledDeltaTime : clock.deltaTime;
    VirtualCamera* next = VirtualCameraRegistry::Current().Live();
    VirtualCamera* previous = live_.Get();

    if (next != previous) {
        live_ = Ref<VirtualCamera>(next);
        if (next != nullptr) {
            // The first shot has no earlier picture to blend from, so it appears at once, as a cut
            // does.
            if (!hasState_ || defaultBlend.IsCut()) {
                blending_ = false;
            } else {
                // From the picture on screen now: the old shot, or a running blend frozen where it is.
                const bool interrupted = blending_;
                // An interrupted blend has no single camera behind its picture, so from_ stays
                // fixed at current_. Otherwise the old camera is kept and goes on moving during
                // the blend.
                outgoing_ = interrupted ? Ref<VirtualCamera>() : Ref<VirtualCamera>(previous);
                fromLive_ = !interrupted && previous != nullptr;
                from_ = current_;
                blend_ = defaultBlend;
                blendTime_ = defaultBlend.time;
                elapsed_ = 0.0;
                blending_ = true;
            }
        } else {
            blending_ = false;
        }
        // Raised once live_ and the blend are set but before the camera moves this frame. Either
        // argument can be null.
        cameraActivated.Raise(next, previous);
    } else if (blending_) {
        elapsed_ += std::max(0.0, static_cast<double>(dt));
    }

    VirtualCamera* shown = live_.Get();
    if (shown == nullptr) return;  // no shot: the camera stays where it was
    const CameraState target = shown->UpdateState();
    if (!blending_) {
        Apply(target);
        return;
    }
    // Within 10 microseconds counts as the end, so summed frame times never slip a frame.
    if (elapsed_ + 1e-5 >= blendTime_) {
        blending_ = false;
        outgoing_.Reset();
        Apply(target);
        return;
    }
    if (fromLive_) {
        // If the outgoing camera is gone or disabled, from_ keeps its last state and the blend
        // carries on.
        if (VirtualCamera* out = outgoing_.Get(); out != nullptr && out->IsActiveAndEnabled())
            from_ = out->UpdateState();
    }
    Apply(CameraState::Lerp(from_, target, blend_.Evaluate(static_cast<float>(elapsed_ / blendTime_))));
}

}  // namespace engine
