#include "mesh_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl_state.hpp"

namespace render::detail {
namespace {

// Meshes are drawn instanced: one draw per geometry, each instance bringing its placement and colours.
// TEXTURED reads the uvs and the texture, EMISSIVE adds the copy's glow; GENERAL_NORMALS turns normals by the copy's
// normal matrix, else by its 3×3 itself, which points them the same way when it scales evenly (the length goes in
// the fragment shader's normalize). Colours are the copy's own, so they are not interpolated.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
layout(location = 5) in vec4 iAlbedo;
#ifdef EMISSIVE
layout(location = 6) in vec3 iEmission;
flat out vec3 vEmission;
#endif
#ifdef GENERAL_NORMALS
layout(location = 7) in mat3 iNormalMatrix;
#endif
#ifdef TEXTURED
layout(location = 11) in vec2 aUv;
out vec2 vUv;
#endif
uniform mat4 uViewProj;
out vec3 vNormal;
flat out vec4 vAlbedo;
void main() {
#ifdef GENERAL_NORMALS
    vNormal = iNormalMatrix * aNormal;
#else
    vNormal = vec3(dot(iRow0.xyz, aNormal), dot(iRow1.xyz, aNormal), dot(iRow2.xyz, aNormal));
#endif
#ifdef TEXTURED
    vUv = aUv;
#endif
    vAlbedo = iAlbedo;
#ifdef EMISSIVE
    vEmission = iEmission;
#endif
    vec4 p = vec4(aPos, 1.0);
    gl_Position = uViewProj * vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
})";

constexpr const char* kMeshFragment = R"(
in vec3 vNormal;
flat in vec4 vAlbedo;
#ifdef EMISSIVE
flat in vec3 vEmission;
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
uniform vec3 uLightDir;
uniform vec3 uLight;
uniform vec3 uAmbient;
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
#ifdef TEXTURED
    vec4 albedo = vAlbedo * texture(uTexture, vUv);
#else
    vec4 albedo = vAlbedo;
#endif
#ifdef EMISSIVE
    outColor = vec4(albedo.rgb * (uAmbient + uLight * diffuse) + vEmission, albedo.a);
#else
    outColor = vec4(albedo.rgb * (uAmbient + uLight * diffuse), albedo.a);
#endif
})";

using Instance = MeshPass::Instance;
using NormalMatrix = MeshPass::NormalMatrix;
constexpr std::size_t kInstanceFloats = 19;
static_assert(sizeof(Instance) == kInstanceFloats * sizeof(float));
static_assert(sizeof(NormalMatrix) == 9 * sizeof(float));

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
NormalMatrix NormalMatrixOf(const Mat4& m) {
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    const float det = a * A + b * B + c * C;
    const float s = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    // The inverse transpose is the cofactor matrix / det; column-major, its first column is (A, D, G).
    return {A * s, D * s, G * s, B * s, E * s, H * s, C * s, F * s, I * s};
}

bool Glows(const MeshDraw& m) { return m.emission.r != 0.0f || m.emission.g != 0.0f || m.emission.b != 0.0f; }

// Whether the upper 3×3 only rotates, mirrors and scales evenly: its columns square to each other and are
// as long as each other. Then it turns normals as NormalMatrixOf's matrix does, up to length.
bool ScalesEvenly(const Mat4& m) {
    const float* c0 = &m[0];
    const float* c1 = &m[4];
    const float* c2 = &m[8];
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const float l0 = dot(c0, c0), l1 = dot(c1, c1), l2 = dot(c2, c2);
    const float largest = std::max({l0, l1, l2});
    const float tolerance = 1e-5f * largest;
    return largest > 0.0f && std::fabs(l0 - l1) <= tolerance && std::fabs(l1 - l2) <= tolerance &&
           std::fabs(dot(c0, c1)) <= tolerance && std::fabs(dot(c1, c2)) <= tolerance &&
           std::fabs(dot(c0, c2)) <= tolerance;
}

constexpr std::size_t kVertexFloats = 8;
using Vertex = std::array<float, kVertexFloats>;

struct VertexHash {
    std::size_t operator()(const Vertex& v) const {
        std::size_t h = 0;
        for (float f : v) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            h = h * 1000003u ^ bits;
        }
        return h;
    }
};
struct SameBits {
    bool operator()(const Vertex& a, const Vertex& b) const { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }
};

// Positions, normals and uvs interleaved, eight floats a vertex, each corner that agrees in all of them
// with an earlier one sharing its vertex; indices of whole triangles inside the vertices only (others
// would read outside the buffer).
struct Welded {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
};

Welded Weld(const MeshGeometry& g) {
    Welded w;
    std::unordered_map<Vertex, std::uint32_t, VertexHash, SameBits> seen;
    std::vector<std::uint32_t> valid;
    valid.reserve(g.indices.size());
    for (std::uint32_t i : g.indices)
        if (i < g.positions.size()) valid.push_back(i);
    valid.resize(valid.size() / 3 * 3);
    w.indices.reserve(valid.size());
    for (std::uint32_t i : valid) {
        const auto& p = g.positions[i];
        const engine::Vector3 n = i < g.normals.size() ? g.normals[i] : engine::Vector3::up();
        const engine::Vector2 uv = i < g.uvs.size() ? g.uvs[i] : engine::Vector2{0, 0};
        const Vertex v{p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
        const auto [it, added] = seen.try_emplace(v, static_cast<std::uint32_t>(w.vertices.size() / kVertexFloats));
        if (added) w.vertices.insert(w.vertices.end(), v.begin(), v.end());
        w.indices.push_back(it->second);
    }
    return w;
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
    for (int variant = 0; variant < 8; ++variant) {
        const bool textured = (variant & 1) != 0, general = (variant & 2) != 0, emissive = (variant & 4) != 0;
        const std::string defines = std::string(textured ? "\n#define TEXTURED" : "") +
                                    (general ? "\n#define GENERAL_NORMALS" : "") +
                                    (emissive ? "\n#define EMISSIVE" : "");
        Program& p = programs_[textured][general][emissive];
        p.program = BuildProgram((defines + kMeshVertex).c_str(), (defines + kMeshFragment).c_str(), error);
        if (p.program.id == 0) return false;
        p.viewProj = glGetUniformLocation(p.program.id, "uViewProj");
        p.lightDir = glGetUniformLocation(p.program.id, "uLightDir");
        p.light = glGetUniformLocation(p.program.id, "uLight");
        p.ambient = glGetUniformLocation(p.program.id, "uAmbient");
        p.texture = glGetUniformLocation(p.program.id, "uTexture");
    }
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
    const Welded welded = Weld(*g);
    const std::vector<float>& data = welded.vertices;
    m.vao = GlVertexArray::Make();
    m.vbo = GlBuffer::Make();
    m.ebo = GlBuffer::Make();
    glBindVertexArray(m.vao.id);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo.id);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo.id);
    // Two-byte indices when the vertices allow: half the index reads.
    if (data.size() / kVertexFloats <= 0x10000u) {
        const std::vector<std::uint16_t> shorts(welded.indices.begin(), welded.indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shorts.size() * sizeof(std::uint16_t)),
                     shorts.data(), GL_STATIC_DRAW);
        m.indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(welded.indices.size() * sizeof(std::uint32_t)),
                     welded.indices.data(), GL_STATIC_DRAW);
    }
    const auto stride = static_cast<GLsizei>(kVertexFloats * sizeof(float));
    FloatAttribute(0, 3, stride, 0);
    FloatAttribute(1, 3, stride, 3);
    FloatAttribute(11, 2, stride, 6);
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(welded.indices.size());
    Bound(*g, m);
    return &meshes_.emplace(g.get(), std::move(m)).first->second;
}

// Points the bound vertex array's instance attributes at the slot's instances from the first one on.
void MeshPass::BindInstances(const Slot& slot, std::size_t first, bool general) const {
    auto attribute = [&](GLuint location, GLint size, GLsizei stride, std::size_t offset) {
        FloatAttribute(location, size, stride, offset);
        glVertexAttribDivisor(location, 1);
    };
    glBindBuffer(GL_ARRAY_BUFFER, slot.instances.id);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    for (GLuint r = 0; r < 3; ++r) attribute(2 + r, 4, stride, first * kInstanceFloats + r * 4);
    attribute(5, 4, stride, first * kInstanceFloats + 12);
    attribute(6, 3, stride, first * kInstanceFloats + 16);
    if (!general) return;
    glBindBuffer(GL_ARRAY_BUFFER, slot.normals.id);
    for (GLuint c = 0; c < 3; ++c) attribute(7 + c, 3, sizeof(NormalMatrix), first * 9 + c * 3);
}

MeshPass::Program& MeshPass::Use(bool textured, bool general, bool emissive) {
    Program& p = programs_[textured][general][emissive];
    if (current_ == &p) return p;
    glUseProgram(p.program.id);
    current_ = &p;
    if (!p.set) {
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj_.data());
        glUniform3f(p.lightDir, lights_[0], lights_[1], lights_[2]);
        glUniform3f(p.light, lights_[3], lights_[4], lights_[5]);
        glUniform3f(p.ambient, lights_[6], lights_[7], lights_[8]);
        if (textured) glUniform1i(p.texture, 0);
        p.set = true;
    }
    return p;
}

void MeshPass::Draw(const SceneView& v, const CameraDraw& cam, const Mat4& viewMat, const Mat4& viewProj,
                    bool seeThrough) {
    const Planes planes = FrustumPlanes(viewProj);
    Collect(v, cam, planes, seeThrough);
    if (visible_.empty()) return;
    if (slots_.size() <= slot_) slots_.emplace_back();
    Slot& slot = slots_[slot_++];
    Sort(v, viewMat, seeThrough);
    FillInstances(slot);
    BeginMeshes();
    if (seeThrough) BlendOver();
    else NoBlending();
    glActiveTexture(GL_TEXTURE0);
    viewProj_ = viewProj;
    engine::Vector3 l = v.lightDirection;
    const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    if (len > 1e-6f) l = {l.x / len, l.y / len, l.z / len};
    lights_ = {l.x, l.y, l.z, v.lightColor.r, v.lightColor.g, v.lightColor.b, v.ambient.r, v.ambient.g, v.ambient.b};
    for (auto& byTexture : programs_)
        for (auto& byNormals : byTexture)
            for (Program& p : byNormals) p.set = false;
    current_ = nullptr;
    DrawRuns(slot, seeThrough);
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

// Grouped by geometry and texture (opaque ones by whether they glow too); opaque ones near to far inside a group so
// hidden fragments fail the depth test early, see-through ones far to near so they blend over what is behind them.
void MeshPass::Sort(const SceneView& v, const Mat4& viewMat, bool seeThrough) {
    depths_.resize(v.meshes.size());
    for (const auto& [u, m] : visible_) {
        const std::size_t i = static_cast<std::size_t>(m - v.meshes.data());
        depths_[i] = viewMat[2] * m->model[12] + viewMat[6] * m->model[13] + viewMat[10] * m->model[14];
    }
    std::stable_sort(visible_.begin(), visible_.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second->texture != b.second->texture) return a.second->texture < b.second->texture;
        if (!seeThrough && Glows(*a.second) != Glows(*b.second)) return Glows(*b.second);
        const float da = depths_[static_cast<std::size_t>(a.second - v.meshes.data())];
        const float db = depths_[static_cast<std::size_t>(b.second - v.meshes.data())];
        return seeThrough ? da < db : da > db;  // view space looks down -z: nearer is larger
    });
}

void MeshPass::FillInstances(Slot& slot) {
    instances_.resize(visible_.size());
    general_.resize(visible_.size());
    bool anyGeneral = false;
    for (std::size_t i = 0; i < visible_.size(); ++i) {
        const MeshDraw& m = *visible_[i].second;
        Instance& in = instances_[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) in.rows[r * 4 + c] = m.model[static_cast<std::size_t>(c * 4 + r)];
        in.albedo[0] = m.albedo.r;
        in.albedo[1] = m.albedo.g;
        in.albedo[2] = m.albedo.b;
        in.albedo[3] = m.albedo.a;
        in.emission[0] = m.emission.r;
        in.emission[1] = m.emission.g;
        in.emission[2] = m.emission.b;
        general_[i] = !ScalesEvenly(m.model);
        anyGeneral = anyGeneral || general_[i];
    }
    if (slot.uploaded.size() != instances_.size() ||
        std::memcmp(slot.uploaded.data(), instances_.data(), instances_.size() * sizeof(Instance)) != 0) {
        if (slot.instances.id == 0) slot.instances = GlBuffer::Make();
        glBindBuffer(GL_ARRAY_BUFFER, slot.instances.id);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)), instances_.data(),
                     GL_STREAM_DRAW);
        slot.uploaded = instances_;
    }
    if (!anyGeneral) return;
    normals_.resize(visible_.size());
    for (std::size_t i = 0; i < visible_.size(); ++i) normals_[i] = NormalMatrixOf(visible_[i].second->model);
    if (slot.uploadedNormals.size() != normals_.size() ||
        std::memcmp(slot.uploadedNormals.data(), normals_.data(), normals_.size() * sizeof(NormalMatrix)) != 0) {
        if (slot.normals.id == 0) slot.normals = GlBuffer::Make();
        glBindBuffer(GL_ARRAY_BUFFER, slot.normals.id);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(normals_.size() * sizeof(NormalMatrix)), normals_.data(),
                     GL_STREAM_DRAW);
        slot.uploadedNormals = normals_;
    }
}

// One instanced draw for each run of the same geometry and texture (and, opaque, of whether they glow); a
// run with a copy that scales unevenly turns its normals by the full normal matrix, one with a copy that
// glows adds the glow.
void MeshPass::DrawRuns(const Slot& slot, bool seeThrough) {
    for (std::size_t first = 0; first < visible_.size();) {
        std::size_t last = first;
        bool general = false, emissive = false;
        const MeshDraw& head = *visible_[first].second;
        while (last < visible_.size() && visible_[last].first == visible_[first].first &&
               visible_[last].second->texture == head.texture &&
               (seeThrough || Glows(*visible_[last].second) == Glows(head))) {
            general = general || general_[last];
            emissive = emissive || Glows(*visible_[last].second);
            ++last;
        }
        Uploaded* u = visible_[first].first;
        const GLuint texture = textures_.Find(head.texture);
        Use(texture != 0, general, emissive);
        if (texture != 0) glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(u->vao.id);
        BindInstances(slot, first, general);
        glDrawElementsInstanced(GL_TRIANGLES, u->count, u->indexType, nullptr, static_cast<GLsizei>(last - first));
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
