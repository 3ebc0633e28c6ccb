#pragma once
// Cameras: lens, what they draw into, and the conversions between world, viewport and screen.
//
// Screen space is the UI's: pixels, origin at the bottom-left corner, x right, y up. A camera without
// a render target covers Device().ScreenWidth() × ScreenHeight(); one with a target covers the
// target's pixels. The viewport rectangle (0..1 of that area) narrows it; screen coordinates still
// count from the corner of the whole screen or target.
// Viewport space: (0, 0) bottom-left to (1, 1) top-right of the camera's rectangle.
// The z of a screen or viewport point is the distance in front of the camera along its forward axis.
// The camera looks along its object's +z; its projection and view matrices are OpenGL's, which the
// renderer uses as they are, so what it draws matches these conversions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/matrix.hpp"
#include "engine/object.hpp"
#include "engine/render_world.hpp"
#include "engine/ui.hpp"

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    static constexpr const char* kMainCameraTag = "MainCamera";

    // The first enabled camera on an active object tagged "MainCamera" (in the order they were
    // enabled), or null.
    static Camera* Main();
    static const std::vector<Camera*>& AllCameras();

    // Vertical field of view in degrees, clamped to (0, 179].
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);
    float NearClipPlane() const { return near_; }
    void SetNearClipPlane(float d) { near_ = d; }
    float FarClipPlane() const { return far_; }
    void SetFarClipPlane(float d) { far_ = d; }
    bool Orthographic() const { return orthographic_; }
    void SetOrthographic(bool on) { orthographic_ = on; }
    float OrthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float halfHeight) { orthographicSize_ = halfHeight; }

    // Width over height of the camera's pixels, unless set.
    float Aspect() const;
    void SetAspect(float aspect) { aspectOverride_ = aspect; }
    void ResetAspect() { aspectOverride_ = 0.0f; }

    // Drawing order among cameras: lower first.
    float Depth() const { return depth_; }
    void SetDepth(float d) { depth_ = d; }
    CameraClearFlags ClearFlags() const { return clearFlags_; }
    void SetClearFlags(CameraClearFlags f) { clearFlags_ = f; }
    Color BackgroundColor() const { return background_; }
    void SetBackgroundColor(const Color& c) { background_ = c; }
    // Bit i set: objects on layer i are drawn.
    std::uint32_t CullingMask() const { return cullingMask_; }
    void SetCullingMask(std::uint32_t mask) { cullingMask_ = mask; }

    // Normalized viewport rectangle, (0, 0, 1, 1) by default.
    const Rect& ViewportRect() const { return viewport_; }
    void SetViewportRect(const Rect& r) { viewport_ = r; }

    // Null: the camera draws to the screen.
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> target) { target_ = std::move(target); }

    // Size of the screen or target the camera draws into, and its rectangle in those pixels.
    int TargetWidth() const;
    int TargetHeight() const;
    Rect PixelRect() const;
    int PixelWidth() const;
    int PixelHeight() const;

    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 CameraToWorldMatrix() const;
    Matrix4x4 ProjectionMatrix() const;

    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point; the direction is unit length.
    Ray ViewportPointToRay(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ScreenPointToRay(const Vector2& screen) const { return ScreenPointToRay(Vector3{screen.x, screen.y, 0}); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    float fieldOfView_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float aspectOverride_ = 0.0f;
    float depth_ = 0.0f;
    CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 1.0f};
    std::uint32_t cullingMask_ = 0xffffffffu;
    Rect viewport_{0, 0, 1, 1};
    std::shared_ptr<RenderTexture> target_;
    RenderWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
    std::uint64_t enableSequence_ = 0;
};

}  // namespace engine
