#pragma once
// Components that put things on screen: a mesh with its materials, and the lights.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/geometry.hpp"
#include "engine/material.hpp"
#include "engine/matrix.hpp"
#include "engine/mesh.hpp"
#include "engine/object.hpp"
#include "engine/render_world.hpp"

namespace engine {

// Draws its mesh at its object's transform, sub-mesh i with material slot i (the last slot for
// sub-meshes beyond the list). Materials are shared: changing one changes every renderer holding
// it, unless Materials() has given this renderer copies of its own.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material = nullptr);

    const std::shared_ptr<Mesh>& GetMesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

    const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    // The first slot, or null.
    std::shared_ptr<Material> SharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // Copies every shared material the first time it is asked for, so changes stay on this renderer.
    const std::vector<std::shared_ptr<Material>>& Materials();
    std::shared_ptr<Material> MaterialAt(std::size_t slot) const;  // what sub-mesh `slot` is drawn with

    // The mesh's box moved to the world: the box around its eight transformed corners.
    Bounds WorldBounds() const { return WorldBounds(LocalToWorld()); }
    // The same from a world matrix the caller already has.
    Bounds WorldBounds(const Matrix4x4& localToWorld) const;
    Matrix4x4 LocalToWorld() const { return LocalToWorldMatrix(GetTransform()); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    std::shared_ptr<Mesh> mesh_;
    std::vector<std::shared_ptr<Material>> materials_;
    bool ownMaterials_ = false;
    RenderWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
};

enum class LightType { Directional, Point };

// A directional light shines along its object's forward axis; a point light from its position out
// to `range`.
class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    RenderWorld* world_ = nullptr;
    std::size_t slot_ = detail::kNoListSlot;
};

}  // namespace engine
