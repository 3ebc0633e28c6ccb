#include "render/scene_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/application.hpp"
#include "engine/camera.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/particles.hpp"
#include "engine/render_target.hpp"
#include "engine/render_world.hpp"

namespace render {

Mat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

namespace {

// Rotation part of a unit quaternion, rows × columns.
void RotationRows(const engine::Quaternion& q, float m[3][3]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y - z * w);
    m[0][2] = 2 * (x * z + y * w);
    m[1][0] = 2 * (x * y + z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z - x * w);
    m[2][0] = 2 * (x * z - y * w);
    m[2][1] = 2 * (y * z + x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
}

}  // namespace

Mat4 Trs(const engine::Vector3& p, const engine::Quaternion& rotation, const engine::Vector3& s) {
    float r[3][3];
    RotationRows(engine::Quaternion::Normalize(rotation), r);
    const float scale[3] = {s.x, s.y, s.z};
    Mat4 m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * scale[c];
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    m[15] = 1;
    return m;
}

Mat4 ViewMatrix(const engine::Vector3& p, const engine::Quaternion& rotation) {
    float r[3][3];
    RotationRows(engine::Quaternion::Normalize(rotation), r);
    // The inverse of the camera's placement (transposed rotation, negated position), then z flipped
    // so that the camera's +z becomes OpenGL's viewing direction, -z.
    Mat4 m{};
    const float flip[3] = {1, 1, -1};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) m[c * 4 + row] = r[c][row] * flip[row];
        m[12 + row] = -(r[0][row] * p.x + r[1][row] * p.y + r[2][row] * p.z) * flip[row];
    }
    m[15] = 1;
    return m;
}

Mat4 Perspective(float fovDegrees, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fovDegrees * std::numbers::pi_v<float> / 360.0f);
    Mat4 m{};
    m[0] = t / aspect;
    m[5] = t;
    m[10] = (f + n) / (n - f);
    m[11] = -1;
    m[14] = 2 * f * n / (n - f);
    return m;
}

Mat4 Orthographic(float halfHeight, float aspect, float n, float f) {
    Mat4 m{};
    m[0] = 1.0f / (halfHeight * aspect);
    m[5] = 1.0f / halfHeight;
    m[10] = -2.0f / (f - n);
    m[14] = -(f + n) / (f - n);
    m[15] = 1;
    return m;
}

std::shared_ptr<MeshGeometry> GeometryOf(const engine::Mesh& mesh, std::size_t subMesh) {
    auto g = std::make_shared<MeshGeometry>();
    g->positions = mesh.Vertices();
    g->normals = mesh.Normals();
    const auto& all = mesh.Indices();
    std::size_t start = 0;
    std::size_t count = all.size();
    if (!mesh.SubMeshes().empty()) {
        if (subMesh >= mesh.SubMeshes().size()) return g;
        const engine::SubMesh& s = mesh.SubMeshes()[subMesh];
        start = std::min<std::size_t>(s.indexStart, all.size());
        count = std::min<std::size_t>(s.indexCount, all.size() - start);
    }
    g->indices.assign(all.begin() + static_cast<std::ptrdiff_t>(start),
                      all.begin() + static_cast<std::ptrdiff_t>(start + count));
    if (g->normals.size() != g->positions.size()) {
        // Face normals summed at the corners.
        g->normals.assign(g->positions.size(), engine::Vector3::zero());
        for (std::size_t i = 0; i + 2 < g->indices.size(); i += 3) {
            const auto a = g->indices[i], b = g->indices[i + 1], c = g->indices[i + 2];
            if (a >= g->positions.size() || b >= g->positions.size() || c >= g->positions.size()) continue;
            const engine::Vector3 n =
                engine::Vector3::Cross(g->positions[b] - g->positions[a], g->positions[c] - g->positions[a]);
            for (auto k : {a, b, c}) g->normals[k] = g->normals[k] + n;
        }
        for (auto& n : g->normals) n = n.magnitude() > 1e-12f ? n.normalized() : engine::Vector3::up();
    }
    return g;
}

namespace {

Mat4 ToMat4(const engine::Matrix4x4& m) { return m.m; }

}  // namespace

void EngineScene::operator()(engine::Application& app, SceneView& view) {
    auto& world = app.Service<engine::RenderWorld>();
    const auto& settings = world.Settings();
    if (settings.skybox) {
        const engine::SkyColors sky = engine::SkyMaterial::ColorsOf(*settings.skybox);
        view.skyTop = sky.top;
        view.skyHorizon = sky.horizon;
        view.skyBottom = sky.bottom;
    }
    view.ambient = settings.ambientLight;
    view.lightColor = engine::Color::black();
    for (const engine::Light* light : world.Lights()) {
        if (light->type != engine::LightType::Directional) continue;
        view.lightDirection = light->GetTransform().Forward();
        view.lightColor = light->color * light->intensity;
        view.lightColor.a = 1;
        break;
    }
    for (const engine::Camera* cam : world.CamerasByDepth()) {
        CameraDraw c;
        c.view = ToMat4(cam->WorldToCameraMatrix());
        c.projection = ToMat4(cam->ProjectionMatrix());
        c.viewport = cam->ViewportRect();
        c.layerMask = cam->CullingMask();
        c.background = cam->BackgroundColor();
        switch (cam->ClearFlags()) {
            case engine::CameraClearFlags::Skybox:
                c.clear = settings.skybox ? CameraClear::Sky : CameraClear::Color;
                break;
            case engine::CameraClearFlags::SolidColor: c.clear = CameraClear::Color; break;
            case engine::CameraClearFlags::Depth: c.clear = CameraClear::Depth; break;
            case engine::CameraClearFlags::Nothing: c.clear = CameraClear::Nothing; break;
        }
        if (const auto& target = cam->TargetTexture())
            c.target = RenderTargetDraw{target->Id(), target->Width(), target->Height(), nullptr};
        view.cameras.push_back(std::move(c));
    }
    ++gathers_;
    for (const engine::MeshRenderer* r : world.MeshRenderers()) {
        const auto& mesh = r->GetMesh();
        if (!mesh) continue;
        Converted& conv = meshes_[mesh.get()];
        if (conv.mesh.lock() != mesh || conv.version != mesh->Version() || conv.parts.empty()) {
            conv.mesh = mesh;
            conv.version = mesh->Version();
            conv.parts.clear();
            const std::size_t parts = std::max<std::size_t>(1, mesh->SubMeshes().size());
            for (std::size_t i = 0; i < parts; ++i) conv.parts.push_back(GeometryOf(*mesh, i));
        }
        const Mat4 model = ToMat4(r->LocalToWorld());
        for (std::size_t i = 0; i < conv.parts.size(); ++i) {
            MeshDraw d;
            d.geometry = conv.parts[i];
            d.model = model;
            d.layer = r->Owner().Layer();
            if (auto material = r->MaterialAt(i)) {
                d.albedo = material->Color();
                d.emission = material->EffectiveEmission();
            }
            view.meshes.push_back(std::move(d));
        }
    }
    // Particles, mapped from their system's simulation space to the world. FindService: a scene
    // without effects makes no particle world.
    if (auto* particles = app.FindService<engine::ParticleWorld>()) {
        for (const engine::ParticleSystem* system : particles->Systems()) {
            if (system->ParticleCount() == 0) continue;
            const engine::Matrix4x4 toWorld = system->SimulationToWorld();
            const int layer = system->Owner().Layer();
            for (const engine::Particle& p : system->Particles()) {
                ParticleDraw d;
                d.position = toWorld.MultiplyPoint3x4(p.position);
                d.size = p.size;
                d.color = p.color;
                d.layer = layer;
                view.particles.push_back(d);
            }
        }
    }
    // Meshes that went away give their geometry back now and then.
    if (gathers_ % 600 == 0) std::erase_if(meshes_, [](const auto& kv) { return kv.second.mesh.expired(); });
}

}  // namespace render
