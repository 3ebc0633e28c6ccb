#pragma once
// Ray casts against box, sphere and capsule colliders, filtered by named layers.
//
// Layers: an object's layer is a number 0..31; names map to numbers. Built in are "Default" (0),
// "TransparentFX" (1), "Ignore Raycast" (2), "Water" (4) and "UI" (5); content names its own with
// LayerMask::Define (from 8 upwards). A layer mask has bit i set for layer i.
//
// Only enabled colliders on objects active in the hierarchy are hit. A collider the ray starts inside
// is not hit (the ray sees its surface from within as no hit). Colliders follow their object's
// transform: a box scales with it on each axis, a sphere's radius with the largest axis scale, a
// capsule's height with its axis and its radius with the larger of the other two.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/object.hpp"
#include "engine/render_world.hpp"

namespace engine {

class Application;
class Collider;
class PhysicsWorld;

class LayerMask {
public:
    // -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // "" for an unnamed layer.
    static std::string LayerToName(int layer);
    // Names the next free user layer, or returns the layer that already has this name; -1 when all
    // 32 are taken or the name is empty.
    static int Define(std::string_view name);
    // Unknown names add nothing.
    static std::uint32_t GetMask(std::initializer_list<std::string_view> names);
};

struct RaycastHit {
    Ref<Collider> collider;
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;

    // The collider's object, or null once it is destroyed.
    SceneObject* GameObject() const;
};

class Collider : public Component {
public:
    // This collider alone, ignoring layers. maxDistance bounds the distance along the ray.
    virtual bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
};

class BoxCollider : public Collider {
public:
    Vector3 center;
    Vector3 size{1, 1, 1};
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
};

class SphereCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
};

class CapsuleCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // the axis it lies along: 0 x, 1 y, 2 z
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Every layer but "Ignore Raycast".
    static constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << 2);

    // The nearest hit within maxDistance on the layers in layerMask.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        std::uint32_t layerMask = kDefaultRaycastLayers);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                        std::uint32_t layerMask = kDefaultRaycastLayers);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              std::uint32_t layerMask = kDefaultRaycastLayers);
};

// Service of the application: Application::Service<PhysicsWorld>().
class PhysicsWorld {
public:
    explicit PhysicsWorld(Application& app);
    static PhysicsWorld& Current();
    const std::vector<Collider*>& Colliders() const { return colliders_.Items(); }

private:
    friend class Collider;
    detail::ComponentList<Collider> colliders_;
};

}  // namespace engine
