/*
 * Converts points between world, viewport and screen space for a camera, builds its matrices and
 * picking rays, and keeps enabled cameras registered with the render world. Viewport space runs
 * from 0 to 1 across the camera's pixel rectangle, and z carries the distance in front of the
 * camera through each conversion. Screen conversions go by way of viewport space, so the
 * projection arithmetic sits in one pair of methods that must remain inverses of each other.
 */
#include "engine/camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/application.hpp"
#include "engine/device.hpp"
#include "engine/render_target.hpp"

namespace engine {

// Among the tagged cameras not awaiting destruction, the one enabled earliest wins, whatever its
// place in the list. Disabling and re-enabling a camera gives it a new sequence number and so
// moves it behind the others. Returns null if none qualifies.
Camera* Camera::Main() {
    if (!Application::HasCurrent()) return nullptr;
    Camera* best = nullptr;
    for (Camera* c : RenderWorld::Current().Cameras()) {
        if (c->Owner().Tag() != kMainCameraTag || c->IsDestroyPending() || c->Owner().IsDestroyPending()) continue;
        if (best == nullptr || c->enableSequence_ < best->enableSequence_) best = c;
    }
    return best;
}

const std::vector<Camera*>& Camera::AllCameras() { return RenderWorld::Current().Cameras(); }

void Camera::SetFieldOfView(float degrees) {
    // NaN or infinity leaves the current angle alone. The clamp keeps the half angle between zero
    // and 90 degrees, where its tangent is positive and finite.
    if (!std::isfinite(degrees)) return;
    fieldOfView_ = std::clamp(degrees, 1e-3f, 179.0f);
}

int Camera::TargetWidth() const {
    if (target_) return target_->Width();
    // Without a target texture or an application the size falls back to 1, so ratios taken from it
    // stay defined.
    return Application::HasCurrent() ? Application::Current().Device().ScreenWidth() : 1;
}

int Camera::TargetHeight() const {
    if (target_) return target_->Height();
    return Application::HasCurrent() ? Application::Current().Device().ScreenHeight() : 1;
}

// The viewport is stored as fractions of the target: x 0.5 and width 0.5 on a 1920 pixel target
// give x 960 and width 960.
Rect Camera::PixelRect() const {
    const auto w = static_cast<float>(TargetWidth());
    const auto h = static_cast<float>(TargetHeight());
    return {viewport_.x * w, viewport_.y * h, viewport_.width * w, viewport_.height * h};
}

int Camera::PixelWidth() const { return static_cast<int>(std::lround(PixelRect().width)); }
int Camera::PixelHeight() const { return static_cast<int>(std::lround(PixelRect().height)); }

float Camera::Aspect() const {
    // A positive override wins over the shape of the pixel rectangle; zero or less means none is
    // set.
    if (aspectOverride_ > 0.0f) return aspectOverride_;
    const Rect r = PixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

// Camera space looks down negative z while the transform's forward is positive z, hence the flip.
// The transform's own scale is left out, so scaling the object does not distort the view.
Matrix4x4 Camera::CameraToWorldMatrix() const {
    const Transform& t = GetTransform();
    return Matrix4x4::TRS(t.Position(), t.Rotation(), Vector3::one()) * Matrix4x4::Scale({1, 1, -1});
}

Matrix4x4 Camera::WorldToCameraMatrix() const { return CameraToWorldMatrix().Inverse(); }

Matrix4x4 Camera::ProjectionMatrix() const {
    return orthographic_ ? Matrix4x4::Ortho(orthographicSize_, Aspect(), near_, far_)
                         : Matrix4x4::Perspective(fieldOfView_, Aspect(), near_, far_);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Vector3 view = WorldToCameraMatrix().MultiplyPoint3x4(world);
    // Positive in front of the camera. Behind it the value is negative and a perspective result
    // comes out mirrored, so callers should check z before using x and y.
    const float depth = -view.z;
    float nx = 0.0f, ny = 0.0f;
    if (orthographic_) {
        const float halfH = orthographicSize_;
        const float halfW = halfH * Aspect();
        nx = halfW != 0.0f ? view.x / halfW : 0.0f;
        ny = halfH != 0.0f ? view.y / halfH : 0.0f;
    } else {
        const float tanHalf = std::tan(static_cast<float>(fieldOfView_ * 0.5 * detail::kDegToRad));
        // On the camera's own plane there is no projection; report the centre rather than infinity.
        if (std::fabs(depth) > std::numeric_limits<float>::min()) {
            // With a 90 degree field of view and aspect 2, view point (2, 1, -4) has depth 4 and
            // gives 0.25 on both axes, which becomes viewport (0.625, 0.625, 4).
            nx = view.x / (depth * tanHalf * Aspect());
            ny = view.y / (depth * tanHalf);
        }
    }
    return {(nx + 1.0f) * 0.5f, (ny + 1.0f) * 0.5f, depth};
}

// Here z selects the distance from the camera. In perspective a z of zero collapses every x and y
// onto the camera's position.
Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    const float nx = viewport.x * 2.0f - 1.0f;
    const float ny = viewport.y * 2.0f - 1.0f;
    const float d = viewport.z;
    Vector3 view;
    if (orthographic_) {
        view = {nx * orthographicSize_ * Aspect(), ny * orthographicSize_, -d};
    } else {
        const float tanHalf = std::tan(static_cast<float>(fieldOfView_ * 0.5 * detail::kDegToRad));
        view = {nx * d * tanHalf * Aspect(), ny * d * tanHalf, -d};
    }
    return CameraToWorldMatrix().MultiplyPoint3x4(view);
}

// Measured from the camera's own pixel rectangle, not the whole target. A rectangle with no width
// or height yields 0 on that axis.
Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
    const Rect r = PixelRect();
    return {r.width != 0.0f ? (screen.x - r.x) / r.width : 0.0f, r.height != 0.0f ? (screen.y - r.y) / r.height : 0.0f,
            screen.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
    const Rect r = PixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

// Rays start on the near plane, and the z passed in is ignored. Orthographic rays all run along
// the camera's forward; perspective ones take their direction from a second point one unit deeper.
Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
    const Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, near_});
    if (orthographic_) return {origin, GetTransform().Forward().normalized()};
    const Vector3 further = ViewportToWorldPoint({viewport.x, viewport.y, near_ + 1.0f});
    return {origin, (further - origin).normalized()};
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

void Camera::OnEnable() {
    if (!Application::HasCurrent()) return;
    // Remembered so that OnDisable removes the camera from the world it joined, without needing a
    // current application. If there was none here, world_ stays null and the removal is skipped.
    world_ = &RenderWorld::Current();
    enableSequence_ = ++world_->sequence_;
    world_->cameras_.Add(this, slot_);
}

void Camera::OnDisable() {
    if (world_ != nullptr) world_->cameras_.Remove(slot_);
    world_ = nullptr;
}

}  // namespace engine
