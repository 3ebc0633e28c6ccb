/*
 * Copies what a frame needs out of the engine into the plain draw records of a SceneView. Calling
 * EngineScene gathers lights, cameras, meshes and particles in turn and appends them to the view's
 * lists, so the view has to come in empty. Converted meshes are kept from call to call and made
 * again when their mesh changes, while the other records are built anew each time. The matrix
 * helpers at the top lend the engine's maths to code that works on plain arrays.
 */
#include "render/scene_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/matrix.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/render_target.hpp"
#include "engine/render_world.hpp"

namespace render {

// The engine's matrices are OpenGL's, column-major; these only spell them as plain arrays.
Mat4 Identity() { return engine::Matrix4x4::Identity().m; }

// On a column vector b acts first, so a view matrix followed by a projection is
// Multiply(projection, view).
Mat4 Multiply(const Mat4& a, const Mat4& b) {
    engine::Matrix4x4 x, y;
    x.m = a;
    y.m = b;
    return (x * y).m;
}

Mat4 Trs(const engine::Vector3& p, const engine::Quaternion& rotation, const engine::Vector3& s) {
    return engine::Matrix4x4::TRS(p, rotation, s).m;
}

Mat4 ViewMatrix(const engine::Vector3& p, const engine::Quaternion& rotation) {
    // The inverse of the camera's placement, then z flipped: the camera's +z is OpenGL's -z.
    const engine::Matrix4x4 flip = engine::Matrix4x4::Scale({1, 1, -1});
    // The flip stands on the left because it acts after the inverse. For an unrotated camera at
    // (0, 0, -10) the world's origin goes to z = 10, then to -10, in front of an OpenGL camera.
    // The scale is fixed at one, so a camera's own scale has no way in.
    return (flip * engine::Matrix4x4::TRS(p, rotation, engine::Vector3::one()).Inverse()).m;
}

Mat4 Perspective(float fovDegrees, float aspect, float n, float f) {
    return engine::Matrix4x4::Perspective(fovDegrees, aspect, n, f).m;
}

Mat4 Orthographic(float halfHeight, float aspect, float n, float f) {
    return engine::Matrix4x4::Ortho(halfHeight, aspect, n, f).m;
}

// Each part gets the mesh's whole vertex arrays and only its own stretch of the indices, so the
// index values hold without renumbering. A part number past the last sub-mesh gives a geometry
// without indices.
std::shared_ptr<MeshGeometry> GeometryOf(const engine::Mesh& mesh, std::size_t subMesh) {
    auto g = std::make_shared<MeshGeometry>();
    g->positions = mesh.Vertices();
    g->normals = mesh.Normals();
    g->rounded = mesh.Rounded();
    // Texture coordinates are taken only when there is one for each vertex; otherwise the list
    // stays empty.
    if (mesh.Uvs().size() == mesh.Vertices().size()) g->uvs = mesh.Uvs();
    const auto& all = mesh.Indices();
    std::size_t start = 0;
    std::size_t count = all.size();
    if (!mesh.SubMeshes().empty()) {
        if (subMesh >= mesh.SubMeshes().size()) return g;
        const engine::SubMesh& s = mesh.SubMeshes()[subMesh];
        // Clamped to the index list: of 30 indices, a start of 24 with a count of 12 leaves 6, and
        // a start of 40 becomes 30 with a count of 0.
        start = std::min<std::size_t>(s.indexStart, all.size());
        count = std::min<std::size_t>(s.indexCount, all.size() - start);
    }
    g->indices.assign(all.begin() + static_cast<std::ptrdiff_t>(start),
                      all.begin() + static_cast<std::ptrdiff_t>(start + count));
    if (g->normals.size() != g->positions.size()) {
        // Face normals summed at the corners.
        g->normals.assign(g->positions.size(), engine::Vector3::zero());
        // Written as i + 2 < size because size - 2 would wrap round on an empty list. One or two
        // indices left over at the end make no face.
        for (std::size_t i = 0; i + 2 < g->indices.size(); i += 3) {
            const auto a = g->indices[i], b = g->indices[i + 1], c = g->indices[i + 2];
            if (a >= g->positions.size() || b >= g->positions.size() || c >= g->positions.size()) continue;
            // Not normalized here: the cross product is twice the triangle's area long, so larger
            // faces weigh more in a shared corner's normal.
            const engine::Vector3 n =
                engine::Vector3::Cross(g->positions[b] - g->positions[a], g->positions[c] - g->positions[a]);
            for (auto k : {a, b, c}) g->normals[k] = g->normals[k] + n;
        }
        // A corner that no face uses, or whose faces cancel out, has no direction to normalize and
        // gets the up vector.
        for (auto& n : g->normals) n = n.magnitude() > 1e-12f ? n.normalized() : engine::Vector3::up();
    }
    return g;
}

namespace {

Mat4 ToMat4(const engine::Matrix4x4& m) { return m.m; }

// The sky's colours, the ambient light, the first directional light (none: no direct light) and the point lights.
void GatherLight(const engine::RenderWorld& world, SceneView& view) {
    const auto& settings = world.Settings();
    if (settings.skybox) {
        const engine::SkyColors sky = engine::SkyMaterial::ColorsOf(*settings.skybox);
        view.skyTop = sky.top;
        view.skyHorizon = sky.horizon;
        view.skyBottom = sky.bottom;
    }
    view.ambient = settings.ambientLight;
    // Black stands for no direct light until a key light turns up below.
    view.lightColor = engine::Color::black();
    bool keyLight = false;
    for (const engine::Light* light : world.Lights()) {
        engine::Color colour = light->color * light->intensity;
        colour.a = 1;
        if (light->type == engine::LightType::Point) {
            view.pointLights.push_back({light->GetTransform().Position(), colour, light->range});
        } else if (!keyLight) {
            // The first light in the world's order that is not a point light becomes the key
            // light; later ones are passed over.
            view.lightDirection = light->GetTransform().Forward();
            view.lightColor = colour;
            keyLight = true;
        }
    }
}

// A camera that asks for the sky in a scene without a skybox is cleared to its background colour
// instead.
CameraClear ClearOf(engine::CameraClearFlags flags, bool hasSky) {
    switch (flags) {
        case engine::CameraClearFlags::Skybox: return hasSky ? CameraClear::Sky : CameraClear::Color;
        case engine::CameraClearFlags::SolidColor: return CameraClear::Color;
        case engine::CameraClearFlags::Depth: return CameraClear::Depth;
        case engine::CameraClearFlags::Nothing: return CameraClear::Nothing;
    }
    // Reached only by a value outside the four flags above.
    return CameraClear::Sky;
}

void GatherCameras(engine::RenderWorld& world, SceneView& view) {
    const bool hasSky = world.Settings().skybox != nullptr;
    // The renderer sorts by depth again, but stably, so cameras of equal depth keep the order they
    // get here.
    for (const engine::Camera* cam : world.CamerasByDepth()) {
        CameraDraw c;
        // With both matrices filled in, the renderer uses them as they are and builds none from
        // position, field of view or planes.
        c.view = ToMat4(cam->WorldToCameraMatrix());
        c.projection = ToMat4(cam->ProjectionMatrix());
        c.viewport = cam->ViewportRect();
        c.layerMask = cam->CullingMask();
        c.background = cam->BackgroundColor();
        c.clear = ClearOf(cam->ClearFlags(), hasSky);
        if (const auto& target = cam->TargetTexture())
            c.target = RenderTargetDraw{target->Id(), target->Width(), target->Height(), nullptr};
        view.cameras.push_back(std::move(c));
    }
}

// One draw for each part of the renderer's mesh, in the colours of the part's material.
void AddMesh(const engine::MeshRenderer& r, const std::vector<std::shared_ptr<MeshGeometry>>& parts, SceneView& view) {
    const Mat4 model = ToMat4(r.LocalToWorld());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        MeshDraw d;
        d.geometry = parts[i];
        d.model = model;
        d.layer = r.Owner().Layer();
        // Part i goes with material i; a part without a material keeps the defaults of MeshDraw.
        if (auto material = r.MaterialAt(i)) {
            d.albedo = material->Color();
            d.emission = material->EffectiveEmission();
            d.texture = material->GetTexture("_MainTex");
        }
        view.meshes.push_back(std::move(d));
    }
}

// Particles, mapped from their system's simulation space to the world. FindService: a scene without
// effects makes no particle world.
void GatherParticles(engine::Application& app, SceneView& view) {
    auto* particles = app.FindService<engine::ParticleWorld>();
    if (particles == nullptr) return;
    for (const engine::ParticleSystem* system : particles->Systems()) {
        if (system->ParticleCount() == 0) continue;
        const engine::Matrix4x4 toWorld = system->SimulationToWorld();
        const int layer = system->Owner().Layer();
        const engine::Color tint = system->material ? system->material->Color() : engine::Color::white();
        const engine::TextureId texture =
            system->material ? system->material->GetTexture("_MainTex") : engine::kNoTexture;
        for (const engine::Particle& p : system->Particles()) {
            ParticleDraw d;
            // Only the position goes through the matrix. A scale in it moves the particles apart
            // without making them larger.
            d.position = toWorld.MultiplyPoint3x4(p.position);
            d.size = p.size;
            d.color = p.color * tint;
            d.texture = texture;
            d.layer = layer;
            view.particles.push_back(d);
        }
    }
}

}  // namespace

// The mesh's address is the key, but a freed mesh's address can come back for a new one, so the
// weak pointer must still lead to this very mesh. An unchanged mesh gets the same geometry objects
// each frame, and the mesh pass relies on that, as it finds its uploads by their addresses.
const std::vector<std::shared_ptr<MeshGeometry>>& EngineScene::PartsOf(const std::shared_ptr<engine::Mesh>& mesh) {
    Converted& conv = meshes_[mesh.get()];
    if (conv.mesh.lock() != mesh || conv.version != mesh->Version() || conv.parts.empty()) {
        conv.mesh = mesh;
        conv.version = mesh->Version();
        conv.parts.clear();
        // A mesh without sub-meshes is one part that holds all its indices.
        const std::size_t parts = std::max<std::size_t>(1, mesh->SubMeshes().size());
        for (std::size_t i = 0; i < parts; ++i) conv.parts.push_back(GeometryOf(*mesh, i));
    }
    return conv.parts;
}

void EngineScene::operator()(engine::Application& app, SceneView& view) {
    auto& world = app.Service<engine::RenderWorld>();
    GatherLight(world, view);
    GatherCameras(world, view);
    // Drives the sweep at the end, which runs on every 600th call, about every ten seconds at 60
    // frames a second. Until then the geometry of a mesh that went away stays in the cache.
    ++gathers_;
    for (const engine::MeshRenderer* r : world.MeshRenderers())
        if (const auto& mesh = r->GetMesh()) AddMesh(*r, PartsOf(mesh), view);
    GatherParticles(app, view);
    // Meshes that went away give their geometry back now and then.
    if (gathers_ % 600 == 0) std::erase_if(meshes_, [](const auto& kv) { return kv.second.mesh.expired(); });
}

}  // namespace render
