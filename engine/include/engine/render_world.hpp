#pragma once
// What a renderer draws: the scene's enabled mesh renderers, cameras, lights and particle systems,
// and the render settings (sky, ambient light).
//
// Components join their list when they become active and enabled and leave it when they stop, so
// a renderer walks short flat lists instead of the object tree. List order is stable between frames
// unless components come or go; cameras are drawn by CamerasByDepth().
//
// Drawing a frame (the renderer's Render hook), per camera:
//   target    camera->TargetTexture(): null is the screen; else draw into a framebuffer keyed by the
//             target's Id() and either install a RenderTargetReader or StoreContents() what was drawn
//   clear     ClearFlags(): Skybox draws Settings().skybox (SkyMaterial::ColorsOf), or clears to
//             BackgroundColor() when there is none; SolidColor clears to BackgroundColor()
//   matrices  ProjectionMatrix() and WorldToCameraMatrix(), OpenGL conventions, viewport PixelRect()
//   meshes    every MeshRenderer whose object's layer bit is in CullingMask(): GetMesh() (re-upload when
//             its Version() changes), LocalToWorld(), sub-mesh i with MaterialAt(i): Color(),
//             GetTexture("_MainTex"), EffectiveEmission(); front faces wind counter-clockwise
//   light     Lights() plus Settings().ambientLight
//   particles ParticleSystems(): Particles() mapped by SimulationToWorld(), size and colour each, with
//             the system's material when it has one
// then the UI tree on top.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.hpp"

namespace engine {

class Application;
class Camera;
class Light;
class Material;
class MeshRenderer;
class ParticleSystem;

namespace detail {
inline constexpr std::size_t kNoListSlot = static_cast<std::size_t>(-1);

// Swap-remove list of component pointers; each member remembers its index.
template <class T>
class ComponentList {
public:
    void Add(T* c, std::size_t& slot) {
        if (slot != kNoListSlot) return;
        slot = items_.size();
        items_.push_back(c);
        slots_.push_back(&slot);
    }
    void Remove(std::size_t& slot) {
        if (slot == kNoListSlot || slot >= items_.size()) return;
        const std::size_t last = items_.size() - 1;
        items_[slot] = items_[last];
        slots_[slot] = slots_[last];
        *slots_[slot] = slot;
        items_.pop_back();
        slots_.pop_back();
        slot = kNoListSlot;
    }
    const std::vector<T*>& Items() const { return items_; }

private:
    std::vector<T*> items_;
    std::vector<std::size_t*> slots_;
};
}  // namespace detail

struct RenderSettings {
    std::shared_ptr<Material> skybox;  // null: cameras that clear to the sky use their background colour
    Color ambientLight{0.4f, 0.4f, 0.45f, 1.0f};
};

// Service of the application: Application::Service<RenderWorld>().
class RenderWorld {
public:
    explicit RenderWorld(Application& app);
    RenderWorld(const RenderWorld&) = delete;
    RenderWorld& operator=(const RenderWorld&) = delete;
    static RenderWorld& Current();

    const std::vector<MeshRenderer*>& MeshRenderers() const { return meshRenderers_.Items(); }
    const std::vector<Camera*>& Cameras() const { return cameras_.Items(); }
    // Lower depth first; equal depths in the order they were enabled.
    std::vector<Camera*> CamerasByDepth() const;
    const std::vector<Light*>& Lights() const { return lights_.Items(); }
    // The particle systems on active objects (the ParticleWorld's list).
    const std::vector<ParticleSystem*>& ParticleSystems() const;

    RenderSettings& Settings() { return settings_; }
    const RenderSettings& Settings() const { return settings_; }

    // Static access for game code: the current application's sky material.
    static std::shared_ptr<Material> Skybox();
    static void SetSkybox(std::shared_ptr<Material> sky);

private:
    friend class MeshRenderer;
    friend class Camera;
    friend class Light;
    detail::ComponentList<MeshRenderer> meshRenderers_;
    detail::ComponentList<Camera> cameras_;
    detail::ComponentList<Light> lights_;
    std::uint64_t sequence_ = 0;  // counts enables, so equal camera depths keep their enable order
    RenderSettings settings_;
    Application& app_;
};

}  // namespace engine
