#include "mesh_pass.hpp"

#include <algorithm>
#include <cmath>

#include "gl_state.hpp"

namespace render::detail {
namespace {

// Meshes are drawn instanced: one draw per geometry, each instance bringing its placement and colours.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in mat3 iNormalMatrix;
layout(location = 9) in vec4 iAlbedo;
layout(location = 10) in vec3 iEmission;
layout(location = 11) in vec2 aUv;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vAlbedo;
out vec3 vEmission;
out vec2 vUv;
void main() {
    vNormal = iNormalMatrix * aNormal;
    vUv = aUv;
    vAlbedo = iAlbedo;
    vEmission = iEmission;
    gl_Position = uViewProj * (iModel * vec4(aPos, 1.0));
})";

constexpr const char* kMeshFragment = R"(
in vec3 vNormal;
in vec4 vAlbedo;
in vec3 vEmission;
in vec2 vUv;
uniform vec3 uLightDir;
uniform vec3 uLight;
uniform vec3 uAmbient;
uniform sampler2D uTexture;
uniform bool uTextured;
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec4 albedo = uTextured ? vAlbedo * texture(uTexture, vUv) : vAlbedo;
    outColor = vec4(albedo.rgb * (uAmbient + uLight * diffuse) + vEmission, albedo.a);
})";

using Instance = MeshPass::Instance;
constexpr std::size_t kInstanceFloats = 32;
static_assert(sizeof(Instance) == kInstanceFloats * sizeof(float));

// The six planes of a view-projection's frustum (a, b, c, d with a point inside when ax+by+cz+d >= 0).
MeshPass::Planes FrustumPlanes(const Mat4& m) {
    MeshPass::Planes planes{};
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            auto& p = planes[static_cast<std::size_t>(i * 2 + side)];
            const float sign = side == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 4; ++c) p[static_cast<std::size_t>(c)] = m[c * 4 + 3] + sign * m[c * 4 + i];
        }
    }
    return planes;
}

// Whether the mesh's bounding sphere, moved by its model matrix, may be in view.
bool MayBeVisible(const MeshPass::Planes& planes, const Mat4& model, const MeshPass::Uploaded& u) {
    const engine::Vector3 c = u.centre;
    const float x = model[0] * c.x + model[4] * c.y + model[8] * c.z + model[12];
    const float y = model[1] * c.x + model[5] * c.y + model[9] * c.z + model[13];
    const float z = model[2] * c.x + model[6] * c.y + model[10] * c.z + model[14];
    float scale = 0.0f;
    for (int col = 0; col < 3; ++col) {
        const float sx = model[col * 4], sy = model[col * 4 + 1], sz = model[col * 4 + 2];
        scale = std::max(scale, std::sqrt(sx * sx + sy * sy + sz * sz));
    }
    const float r = u.radius * scale;
    for (const auto& p : planes) {
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0.0f && (p[0] * x + p[1] * y + p[2] * z + p[3]) / len < -r) return false;
    }
    return true;
}

// Inverse transpose of the upper 3×3, so normals stay perpendicular under non-uniform scale.
std::array<float, 9> NormalMatrix(const Mat4& m) {
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    const float det = a * A + b * B + c * C;
    const float s = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    // Column-major inverse transpose = the cofactor matrix / det, laid out by columns.
    return {A * s, B * s, C * s, D * s, E * s, F * s, G * s, H * s, I * s};
}

// Positions, normals and uvs interleaved, eight floats a vertex.
std::vector<float> Interleave(const MeshGeometry& g) {
    std::vector<float> data;
    data.reserve(g.positions.size() * 8);
    for (std::size_t i = 0; i < g.positions.size(); ++i) {
        const auto& p = g.positions[i];
        const engine::Vector3 n = i < g.normals.size() ? g.normals[i] : engine::Vector3::up();
        const engine::Vector2 uv = i < g.uvs.size() ? g.uvs[i] : engine::Vector2{0, 0};
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    return data;
}

// Whole triangles of indices inside the vertices: others would read outside the buffer.
std::vector<std::uint32_t> ValidIndices(const MeshGeometry& g) {
    std::vector<std::uint32_t> indices;
    indices.reserve(g.indices.size());
    for (std::uint32_t i : g.indices)
        if (i < g.positions.size()) indices.push_back(i);
    indices.resize(indices.size() / 3 * 3);
    return indices;
}

void Bound(const MeshGeometry& g, MeshPass::Uploaded& m) {
    engine::Vector3 lo = g.positions.front(), hi = g.positions.front();
    for (const auto& p : g.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    m.centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    for (const auto& p : g.positions) m.radius = std::max(m.radius, engine::Vector3::Distance(p, m.centre));
}

}  // namespace

bool MeshPass::Init(std::string* error) {
    program_ = BuildProgram(kMeshVertex, kMeshFragment, error);
    if (program_.id == 0) return false;
    viewProj_ = glGetUniformLocation(program_.id, "uViewProj");
    lightDir_ = glGetUniformLocation(program_.id, "uLightDir");
    light_ = glGetUniformLocation(program_.id, "uLight");
    ambient_ = glGetUniformLocation(program_.id, "uAmbient");
    texture_ = glGetUniformLocation(program_.id, "uTexture");
    textured_ = glGetUniformLocation(program_.id, "uTextured");
    instanceVbo_ = GlBuffer::Make();
    return true;
}

MeshPass::Uploaded* MeshPass::Upload(const std::shared_ptr<const MeshGeometry>& g) {
    auto it = meshes_.find(g.get());
    if (it != meshes_.end()) {
        if (it->second.source.lock() == g) return &it->second;
        meshes_.erase(it);  // the address was reused by a new geometry
    }
    if (g->positions.empty() || g->indices.empty()) return nullptr;
    Uploaded m;
    m.source = g;
    const std::vector<float> data = Interleave(*g);
    const std::vector<std::uint32_t> indices = ValidIndices(*g);
    m.vao = GlVertexArray::Make();
    m.vbo = GlBuffer::Make();
    m.ebo = GlBuffer::Make();
    glBindVertexArray(m.vao.id);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo.id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo.id);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(8 * sizeof(float));
    FloatAttribute(0, 3, stride, 0);
    FloatAttribute(1, 3, stride, 3);
    FloatAttribute(11, 2, stride, 6);
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(indices.size());
    Bound(*g, m);
    return &meshes_.emplace(g.get(), std::move(m)).first->second;
}

// Points the bound vertex array's instance attributes at the instances from the first one on.
void MeshPass::BindInstances(std::size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_.id);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    auto attribute = [&](GLuint location, GLint size, std::size_t offset) {
        FloatAttribute(location, size, stride, first * kInstanceFloats + offset);
        glVertexAttribDivisor(location, 1);
    };
    for (GLuint c = 0; c < 4; ++c) attribute(2 + c, 4, c * 4);
    for (GLuint c = 0; c < 3; ++c) attribute(6 + c, 3, 16 + c * 3);
    attribute(9, 4, 25);
    attribute(10, 3, 29);
}

void MeshPass::Draw(const SceneView& v, const CameraDraw& cam, const Mat4& viewMat, const Mat4& viewProj) {
    const Planes planes = FrustumPlanes(viewProj);
    BeginMeshes();
    glUseProgram(program_.id);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, viewProj.data());
    glUniform1i(texture_, 0);
    glActiveTexture(GL_TEXTURE0);
    engine::Vector3 l = v.lightDirection;
    const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    if (len > 1e-6f) l = {l.x / len, l.y / len, l.z / len};
    glUniform3f(lightDir_, l.x, l.y, l.z);
    glUniform3f(light_, v.lightColor.r, v.lightColor.g, v.lightColor.b);
    glUniform3f(ambient_, v.ambient.r, v.ambient.g, v.ambient.b);
    // Opaque first, then the see-through ones with blending.
    for (const bool seeThrough : {false, true}) {
        if (seeThrough) BlendOver();
        else NoBlending();
        Collect(v, cam, planes, seeThrough);
        if (visible_.empty()) continue;
        Sort(v, viewMat, seeThrough);
        FillInstances();
        DrawRuns();
    }
    EndMeshes();
}

void MeshPass::Collect(const SceneView& v, const CameraDraw& cam, const Planes& planes, bool seeThrough) {
    visible_.clear();
    for (const MeshDraw& m : v.meshes) {
        if (!m.geometry || ((m.albedo.a < 0.999f) != seeThrough)) continue;
        if (!DrawsLayer(cam.layerMask, m.layer)) continue;
        Uploaded* u = Upload(m.geometry);
        if (u == nullptr || u->count == 0) continue;
        if (!MayBeVisible(planes, m.model, *u)) continue;
        visible_.emplace_back(u, &m);
    }
}

// Grouped by geometry; opaque ones near to far inside a group so hidden fragments fail the depth test
// early, see-through ones far to near so they blend over what is behind them.
void MeshPass::Sort(const SceneView& v, const Mat4& viewMat, bool seeThrough) {
    depths_.resize(v.meshes.size());
    for (const auto& [u, m] : visible_) {
        const std::size_t i = static_cast<std::size_t>(m - v.meshes.data());
        depths_[i] = viewMat[2] * m->model[12] + viewMat[6] * m->model[13] + viewMat[10] * m->model[14];
    }
    std::stable_sort(visible_.begin(), visible_.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second->texture != b.second->texture) return a.second->texture < b.second->texture;
        const float da = depths_[static_cast<std::size_t>(a.second - v.meshes.data())];
        const float db = depths_[static_cast<std::size_t>(b.second - v.meshes.data())];
        return seeThrough ? da < db : da > db;  // view space looks down -z: nearer is larger
    });
}

void MeshPass::FillInstances() {
    instances_.resize(visible_.size());
    for (std::size_t i = 0; i < visible_.size(); ++i) {
        const MeshDraw& m = *visible_[i].second;
        Instance& in = instances_[i];
        std::copy(m.model.begin(), m.model.end(), in.model);
        const auto n = NormalMatrix(m.model);
        std::copy(n.begin(), n.end(), in.normal);
        in.albedo[0] = m.albedo.r;
        in.albedo[1] = m.albedo.g;
        in.albedo[2] = m.albedo.b;
        in.albedo[3] = m.albedo.a;
        in.emission[0] = m.emission.r;
        in.emission[1] = m.emission.g;
        in.emission[2] = m.emission.b;
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_.id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)), instances_.data(),
                 GL_STREAM_DRAW);
}

// One instanced draw for each run of the same geometry and texture.
void MeshPass::DrawRuns() {
    for (std::size_t first = 0; first < visible_.size();) {
        std::size_t last = first;
        while (last < visible_.size() && visible_[last].first == visible_[first].first &&
               visible_[last].second->texture == visible_[first].second->texture)
            ++last;
        Uploaded* u = visible_[first].first;
        const GLuint texture = textures_.Find(visible_[first].second->texture);
        glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : textures_.White());
        glUniform1i(textured_, texture != 0 ? 1 : 0);
        glBindVertexArray(u->vao.id);
        BindInstances(first);
        glDrawElementsInstanced(GL_TRIANGLES, u->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(last - first));
        stats_.meshes += last - first;
        ++stats_.drawCalls;
        first = last;
    }
}

void MeshPass::Evict() {
    for (auto it = meshes_.begin(); it != meshes_.end();)
        it = it->second.source.expired() ? meshes_.erase(it) : std::next(it);
}

}  // namespace render::detail
