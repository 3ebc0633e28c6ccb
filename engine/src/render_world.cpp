/*
 * Registers enabled mesh renderers and lights with the current RenderWorld, and handles camera
 * order, the skybox, renderer materials and world bounds. OnEnable adds a component to its world's
 * list and keeps both the world pointer and slot_; OnDisable uses that pair to leave the same
 * list. A renderer works on shared materials until Materials() copies them, and setting shared
 * materials switches it back.
 */
#include "engine/render_world.hpp"

#include <algorithm>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/material.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"

namespace engine {

RenderWorld::RenderWorld(Application& app) : app_(app) {}

const std::vector<ParticleSystem*>& RenderWorld::ParticleSystems() const {
    return app_.Service<ParticleWorld>().Systems();
}

RenderWorld& RenderWorld::Current() { return Application::Current().Service<RenderWorld>(); }

// Sorts a copy, so the registered list keeps its order. Depths 1, 0, 1 with enable sequences 5, 6,
// 7 come out as 6, 5, 7; std::sort is not stable, so equal depths need the sequence.
std::vector<Camera*> RenderWorld::CamerasByDepth() const {
    std::vector<Camera*> out = cameras_.Items();
    std::sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth_ != b->depth_) return a->depth_ < b->depth_;
        return a->enableSequence_ < b->enableSequence_;
    });
    return out;
}

std::shared_ptr<Material> RenderWorld::Skybox() { return Current().settings_.skybox; }
void RenderWorld::SetSkybox(std::shared_ptr<Material> sky) { Current().settings_.skybox = std::move(sky); }

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) : mesh_(std::move(mesh)) {
    if (material) materials_.push_back(std::move(material));
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    ownMaterials_ = false;
}

std::shared_ptr<Material> MeshRenderer::SharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
    } else {
        materials_[0] = std::move(material);
    }
    ownMaterials_ = false;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::Materials() {
    // Copies once and then returns the same instances, so changes made through them don't reach
    // other renderers. Null slots stay null.
    if (!ownMaterials_) {
        for (auto& m : materials_)
            if (m) m = std::make_shared<Material>(*m);
        ownMaterials_ = true;
    }
    return materials_;
}

std::shared_ptr<Material> MeshRenderer::MaterialAt(std::size_t slot) const {
    if (materials_.empty()) return nullptr;
    // Slots past the end use the last material: with two materials, slot 5 reads index 1. The
    // empty check comes first because size() - 1 would wrap.
    return materials_[std::min(slot, materials_.size() - 1)];
}

Bounds MeshRenderer::WorldBounds(const Matrix4x4& m) const {
    if (!mesh_) return {m.MultiplyPoint3x4(Vector3::zero()), Vector3::zero()};
    const Bounds local = mesh_->LocalBounds();
    // The world box of a transformed box: the centre moves, the half sizes go through |M|.
    const Vector3 center = m.MultiplyPoint3x4(local.center);
    // A quarter turn about z takes half sizes (1, 2, 3) to (2, 1, 3); the absolute values keep the
    // -1 in the matrix from giving a negative size.
    const Vector3 e = local.extents;
    Vector3 ext;
    ext.x = std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z;
    ext.y = std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z;
    ext.z = std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z;
    return {center, ext};
}

void MeshRenderer::OnEnable() {
    // Without an application world_ stays null, and OnDisable then has nothing to remove.
    if (!Application::HasCurrent()) return;
    world_ = &RenderWorld::Current();
    world_->meshRenderers_.Add(this, slot_);
}

void MeshRenderer::OnDisable() {
    if (world_ != nullptr) world_->meshRenderers_.Remove(slot_);
    world_ = nullptr;
}

// ---- Light ----

void Light::OnEnable() {
    if (!Application::HasCurrent()) return;
    world_ = &RenderWorld::Current();
    world_->lights_.Add(this, slot_);
}

void Light::OnDisable() {
    if (world_ != nullptr) world_->lights_.Remove(slot_);
    world_ = nullptr;
}

}  // namespace engine
