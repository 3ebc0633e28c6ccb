// Sections: the shaders and the looks' constants; culling and normal matrices; welding and smoothing corners;
// building and using the programs, uploads; a camera's draw; the lights; the shadow map; collecting, sorting
// and drawing a camera's runs.
#include "mesh_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/log.hpp"
#include "engine/matrix.hpp"
#include "gl_state.hpp"

namespace render::detail {
namespace {

// Meshes are drawn instanced: one draw per geometry, each instance bringing its placement and colours.
// TEXTURED reads the uvs and the texture, EMISSIVE adds the copy's glow; GENERAL_NORMALS turns normals by the copy's
// normal matrix, else by its 3×3 itself, which points them the same way when it scales evenly (the length goes in
// the fragment shader's normalize). Colours are the copy's own, so they are not interpolated. GAMMA decodes
// them from sRGB here, once a vertex (as the square: a gamma of 2, near sRGB's and far cheaper than its curve on a
// software rasteriser); the lights come decoded.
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
#if defined(SHADOWS) || defined(POINT_LIGHTS)
out vec3 vWorld;
#endif
uniform mat4 uViewProj;
out vec3 vNormal;
flat out vec4 vAlbedo;
vec3 Decoded(vec3 c) {
#ifdef GAMMA
    return c * c;
#else
    return c;
#endif
}
void main() {
#ifdef GENERAL_NORMALS
    vNormal = iNormalMatrix * aNormal;
#else
    vNormal = vec3(dot(iRow0.xyz, aNormal), dot(iRow1.xyz, aNormal), dot(iRow2.xyz, aNormal));
#endif
#ifdef TEXTURED
    vUv = aUv;
#endif
    vAlbedo = vec4(Decoded(iAlbedo.rgb), iAlbedo.a);
#ifdef EMISSIVE
    vEmission = Decoded(iEmission);
#endif
    vec4 p = vec4(aPos, 1.0);
    vec3 world = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
#if defined(SHADOWS) || defined(POINT_LIGHTS)
    vWorld = world;
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
})";

// SHADOWS: the key light reaches a point unless the depth map holds something nearer the light; two
// taps of the map's filtered comparison (each already weighing four texels) soften the edge over two to
// three texels (each tap costs the software rasteriser as much as the rest of the shading). The point is moved off its
// surface along the normal first, so a face does not shadow itself. POINT_LIGHTS (their number): each lights what faces
// it, fading with distance to nothing at its range.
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
#if defined(SHADOWS) || defined(POINT_LIGHTS)
in vec3 vWorld;
#endif
uniform vec3 uLightDir;
uniform vec3 uLight;
uniform vec3 uAmbient;
#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;
uniform float uShadowTexel;
uniform float uShadowOffset;
float KeyLightReaches(vec3 n) {
    vec4 s = uShadowMatrix * vec4(vWorld + n * uShadowOffset, 1.0);
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
    vec2 t = vec2(0.75, -0.75) * uShadowTexel;
    return 0.5 * (texture(uShadowMap, vec3(s.xy + t, s.z)) + texture(uShadowMap, vec3(s.xy - t, s.z)));
}
#endif
#ifdef POINT_LIGHTS
uniform vec3 uPointPosition[POINT_LIGHTS];
uniform vec3 uPointColour[POINT_LIGHTS];
uniform float uPointReach[POINT_LIGHTS];
#endif
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
#ifdef SHADOWS
    if (diffuse > 0.0) diffuse *= KeyLightReaches(n);
#endif
    vec3 light = uAmbient + uLight * diffuse;
#ifdef POINT_LIGHTS
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        vec3 d = uPointPosition[i] - vWorld;
        float q = dot(d, d) * uPointReach[i];
        float edge = max(1.0 - q, 0.0);
        light += uPointColour[i] * (max(dot(n, d), 0.0) * inversesqrt(max(dot(d, d), 1e-6)) * edge * edge /
                                    (1.0 + 25.0 * q));
    }
#endif
#ifdef TEXTURED
    vec4 texel = texture(uTexture, vUv);
#ifdef GAMMA
    texel.rgb *= texel.rgb;
#endif
    vec4 albedo = vAlbedo * texel;
#else
    vec4 albedo = vAlbedo;
#endif
    vec3 colour = albedo.rgb * light;
#ifdef EMISSIVE
    colour += vEmission;
#endif
#ifdef GAMMA
    colour = sqrt(clamp(colour, 0.0, 1.0));
#endif
    outColor = vec4(colour, albedo.a);
})";

// The shadow map: depth alone, from the key light.
constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
uniform mat4 uViewProj;
void main() {
    vec4 p = vec4(aPos, 1.0);
    gl_Position = uViewProj * vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
})";
constexpr const char* kShadowFragment = R"(
void main() {})";

constexpr int kShadowMapSide = 1024;
// The view's part that has shadows, from the camera (metres), and how far behind it casters may stand.
constexpr float kShadowDistance = 5.0f;
constexpr float kCasterReach = 20.0f;
// Faces whose normals part by less than this share their corners' normals when smoothed (cos 60°).
constexpr float kSmoothCosine = 0.5f;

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

// The normals of a round shape shaded smoothly: each corner's normal becomes the mean of those at the same
// place (to a hair of the shape's size) that lie within kSmoothCosine of it, so shallow edges blend and sharp
// ones (a cylinder's rim, a cone's base) stay.
std::vector<engine::Vector3> SmoothNormals(const MeshGeometry& g) {
    std::vector<engine::Vector3> out = g.normals;
    float extent = 0.0f;
    for (const auto& p : g.positions) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const float cell = std::max(extent, 1e-6f) * 1e-4f;
    using Key = std::array<std::int64_t, 3>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return static_cast<std::size_t>(k[0] * 73856093 ^ k[1] * 19349663 ^ k[2] * 83492791);
        }
    };
    std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> places;
    const std::size_t count = std::min(g.positions.size(), g.normals.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& p = g.positions[i];
        const Key k{std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell)};
        places[k].push_back(i);
    }
    for (const auto& [key, corners] : places) {
        for (std::uint32_t i : corners) {
            const engine::Vector3 n = g.normals[i];
            engine::Vector3 sum = engine::Vector3::zero();
            for (std::uint32_t j : corners)
                if (engine::Vector3::Dot(n, g.normals[j]) >= kSmoothCosine) sum = sum + g.normals[j];
            if (sum.magnitude() > 1e-6f) out[i] = sum.normalized();
        }
    }
    return out;
}

Welded Weld(const MeshGeometry& g, const std::vector<engine::Vector3>& normals) {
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
        const engine::Vector3 n = i < normals.size() ? normals[i] : engine::Vector3::up();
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

bool MeshPass::Build(unsigned variant, std::string* error) {
    Program& p = programs_[variant];
    std::string defines;
    for (const auto& [bit, name] : {std::pair{kTextured, "TEXTURED"}, std::pair{kGeneralNormals, "GENERAL_NORMALS"},
                                    std::pair{kEmissive, "EMISSIVE"}, std::pair{kGamma, "GAMMA"},
                                    std::pair{kShadows, "SHADOWS"}, std::pair{kPointLights, "POINT_LIGHTS"}})
        if ((variant & bit) != 0) defines += std::string("\n#define ") + name;
    if ((variant & kPointLights) != 0) defines += " " + std::to_string(kMaxPointLights);
    p.program = BuildProgram((defines + kMeshVertex).c_str(), (defines + kMeshFragment).c_str(), error);
    if (p.program.id == 0) {
        p.failed = true;
        return false;
    }
    const GLuint id = p.program.id;
    p.viewProj = glGetUniformLocation(id, "uViewProj");
    p.lightDir = glGetUniformLocation(id, "uLightDir");
    p.light = glGetUniformLocation(id, "uLight");
    p.ambient = glGetUniformLocation(id, "uAmbient");
    p.texture = glGetUniformLocation(id, "uTexture");
    p.shadowMap = glGetUniformLocation(id, "uShadowMap");
    p.shadowMatrix = glGetUniformLocation(id, "uShadowMatrix");
    p.shadowTexel = glGetUniformLocation(id, "uShadowTexel");
    p.shadowOffset = glGetUniformLocation(id, "uShadowOffset");
    p.pointPosition = glGetUniformLocation(id, "uPointPosition");
    p.pointColour = glGetUniformLocation(id, "uPointColour");
    p.pointReach = glGetUniformLocation(id, "uPointReach");
    return true;
}

// The programs are built when first drawn with; these two, every look on and every look off, at once, so
// a shader that does not build stops the renderer from starting.
bool MeshPass::Init(std::string* error) {
    if (!Build(kTextured | kEmissive | kGamma | kShadows | kPointLights, error) || !Build(0, error)) return false;
    shadowProgram_ = BuildProgram(kShadowVertex, kShadowFragment, error);
    if (shadowProgram_.id == 0) return false;
    shadowViewProj_ = glGetUniformLocation(shadowProgram_.id, "uViewProj");
    return true;
}

void MeshPass::BeginFrame(const engine::LookSet& looks) {
    slot_ = 0;
    looks_ = looks;
    shadow_.reset();
    // Geometries uploaded with the other normals are uploaded again when next drawn.
    if (looks.smoothNormals != smoothUploaded_) meshes_.clear();
    smoothUploaded_ = looks.smoothNormals;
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
    const Welded welded = Weld(*g, looks_.smoothNormals && g->rounded ? SmoothNormals(*g) : g->normals);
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

void MeshPass::SetLightUniforms(const Program& p) const {
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj_.data());
    glUniform3f(p.lightDir, lights_[0], lights_[1], lights_[2]);
    glUniform3f(p.light, lights_[3], lights_[4], lights_[5]);
    glUniform3f(p.ambient, lights_[6], lights_[7], lights_[8]);
    if (p.texture >= 0) glUniform1i(p.texture, 0);
    if (p.shadowMap >= 0 && shadow_) {
        glUniform1i(p.shadowMap, 1);
        glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, shadow_->toMap.data());
        glUniform1f(p.shadowTexel, 1.0f / static_cast<float>(kShadowMapSide));
        glUniform1f(p.shadowOffset, shadow_->texel * 1.5f);
    }
    if (p.pointPosition >= 0) {
        // Every slot: those without a light are black.
        const auto n = static_cast<GLsizei>(kMaxPointLights);
        glUniform3fv(p.pointPosition, n, pointPositions_.data());
        glUniform3fv(p.pointColour, n, pointColours_.data());
        glUniform1fv(p.pointReach, n, pointReach_.data());
    }
}

// Null when the variant does not build (said once in the log).
MeshPass::Program* MeshPass::Use(bool textured, bool general, bool emissive) {
    unsigned variant = (textured ? kTextured : 0u) | (general ? kGeneralNormals : 0u) | (emissive ? kEmissive : 0u);
    if (looks_.gamma) variant |= kGamma;
    if (shadow_) variant |= kShadows;
    if (looks_.pointLights && pointCount_ > 0) variant |= kPointLights;
    Program& p = programs_[variant];
    if (p.failed) return nullptr;
    if (p.program.id == 0) {
        std::string why;
        if (!Build(variant, &why)) {
            engine::Log::Error("A mesh shader does not build; its meshes are not drawn: " + why);
            return nullptr;
        }
    }
    if (current_ == &p) return &p;
    glUseProgram(p.program.id);
    current_ = &p;
    if (!p.set) {
        SetLightUniforms(p);
        p.set = true;
    }
    return &p;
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
    SetLights(v);
    for (Program& p : programs_) p.set = false;
    current_ = nullptr;
    if (shadow_) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap_.id);
        glActiveTexture(GL_TEXTURE0);
    }
    DrawRuns(slot, seeThrough);
    EndMeshes();
}

// A colour given in sRGB, in linear light; a colour brighter than white keeps its excess as intensity.
engine::Color MeshPass::Light(const engine::Color& c) const {
    if (!looks_.gamma) return c;
    const float most = std::max({c.r, c.g, c.b, 1.0f});
    auto decode = [most](float x) {
        const float unit = std::max(x / most, 0.0f);
        return unit * unit * most;  // the shaders' gamma of 2
    };
    return {decode(c.r), decode(c.g), decode(c.b), c.a};
}

void MeshPass::SetLights(const SceneView& v) {
    engine::Vector3 l = v.lightDirection;
    const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    if (len > 1e-6f) l = {l.x / len, l.y / len, l.z / len};
    const engine::Color key = Light(v.lightColor), ambient = Light(v.ambient);
    lights_ = {l.x, l.y, l.z, key.r, key.g, key.b, ambient.r, ambient.g, ambient.b};
    pointCount_ = 0;
    pointColours_.fill(0.0f);
    pointReach_.fill(1.0f);
    if (!looks_.pointLights) return;
    // The brightest ones when there are more than the shader takes.
    std::vector<const PointLightDraw*> lights;
    for (const PointLightDraw& p : v.pointLights)
        if (p.range > 0.0f && (p.color.r > 0.0f || p.color.g > 0.0f || p.color.b > 0.0f)) lights.push_back(&p);
    auto strength = [](const PointLightDraw* p) { return p->color.r + p->color.g + p->color.b; };
    std::stable_sort(lights.begin(), lights.end(),
                     [&](const auto* a, const auto* b) { return strength(a) > strength(b); });
    for (const PointLightDraw* p : lights) {
        if (pointCount_ == kMaxPointLights) break;
        const engine::Color c = Light(p->color);
        const std::size_t i = pointCount_++;
        pointPositions_[i * 3] = p->position.x;
        pointPositions_[i * 3 + 1] = p->position.y;
        pointPositions_[i * 3 + 2] = p->position.z;
        pointColours_[i * 3] = c.r;
        pointColours_[i * 3 + 1] = c.g;
        pointColours_[i * 3 + 2] = c.b;
        pointReach_[i] = 1.0f / (p->range * p->range);
    }
}

// The key light's view around the part of the camera's view nearer than kShadowDistance: a box about the
// sphere around that part, its centre moved by whole texels across the light so that edges keep still
// while the camera moves, reaching kCasterReach further towards the light for what casts into it.
std::optional<MeshPass::ShadowView> MeshPass::FitShadow(const SceneView& v, const CameraDraw& cam, int width,
                                                        int height) const {
    const engine::Color& key = v.lightColor;
    if (key.r <= 0.0f && key.g <= 0.0f && key.b <= 0.0f) return std::nullopt;
    engine::Vector3 f = v.lightDirection;
    if (f.magnitude() < 1e-6f || width <= 0 || height <= 0) return std::nullopt;
    f = f.normalized();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 proj = cam.projection     ? *cam.projection
                      : cam.orthographic ? Orthographic(cam.orthographicSize, aspect, cam.nearPlane, cam.farPlane)
                                         : Perspective(cam.fieldOfView, aspect, cam.nearPlane, cam.farPlane);
    const Mat4 view = cam.view ? *cam.view : ViewMatrix(cam.position, cam.rotation);
    engine::Matrix4x4 viewProj;
    viewProj.m = Multiply(proj, view);
    const engine::Matrix4x4 toWorld = viewProj.Inverse();
    // Where the view's depth kShadowDistance lands in clip space (the view looks down its -z).
    const float d = std::min(kShadowDistance, cam.farPlane);
    const float clipZ = proj[10] * -d + proj[14], clipW = proj[11] * -d + proj[15];
    const float farZ = std::clamp(std::fabs(clipW) > 1e-6f ? clipZ / clipW : 1.0f, -1.0f, 1.0f);
    std::array<engine::Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[static_cast<std::size_t>(i)] =
            toWorld.MultiplyPoint({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? farZ : -1.0f});
    engine::Vector3 centre = engine::Vector3::zero();
    for (const auto& c : corners) centre = centre + c / 8.0f;
    float radius = 0.0f;
    for (const auto& c : corners) radius = std::max(radius, engine::Vector3::Distance(c, centre));
    if (!(radius > 1e-4f) || !std::isfinite(radius)) return std::nullopt;
    const engine::Vector3 up = std::fabs(f.y) < 0.99f ? engine::Vector3::up() : engine::Vector3{1, 0, 0};
    const engine::Vector3 r = engine::Vector3::Cross(up, f).normalized();
    const engine::Vector3 u = engine::Vector3::Cross(f, r);
    ShadowView s;
    s.texel = 2.0f * radius / static_cast<float>(kShadowMapSide);
    const float x = engine::Vector3::Dot(centre, r), y = engine::Vector3::Dot(centre, u);
    centre = centre + r * (std::floor(x / s.texel) * s.texel - x) + u * (std::floor(y / s.texel) * s.texel - y);
    const float zNear = -(radius + kCasterReach), zFar = radius;
    const float depth = 2.0f / (zFar - zNear);
    const float rows[3][4] = {
        {r.x / radius, r.y / radius, r.z / radius, -engine::Vector3::Dot(centre, r) / radius},
        {u.x / radius, u.y / radius, u.z / radius, -engine::Vector3::Dot(centre, u) / radius},
        {f.x * depth, f.y * depth, f.z * depth, (-engine::Vector3::Dot(centre, f) - zNear) * depth - 1.0f},
    };
    s.viewProj = Identity();
    s.toMap = Identity();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            s.viewProj[static_cast<std::size_t>(col * 4 + row)] = rows[row][col];
            s.toMap[static_cast<std::size_t>(col * 4 + row)] = rows[row][col] * 0.5f + (col == 3 ? 0.5f : 0.0f);
        }
    return s;
}

bool MeshPass::PrepareShadowMap() {
    if (shadowMapFailed_) return false;
    if (shadowTarget_.id != 0) return true;
    shadowMap_ = GlTexture::Make();
    glBindTexture(GL_TEXTURE_2D, shadowMap_.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSide, kShadowMapSide, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    shadowTarget_ = GlFramebuffer::Make();
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget_.id);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_.id, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        engine::Log::Error("The shadow map's framebuffer is incomplete; the scene is drawn without shadows.");
        shadowTarget_.Reset();
        shadowMap_.Reset();
        shadowMapFailed_ = true;
    }
    return complete;
}

// Every opaque mesh the camera draws that stands in the light's box, depth only, from the light. Slopes are
// pushed back a little so that lit faces do not shadow themselves.
void MeshPass::DrawShadowMap(const SceneView& v, const CameraDraw& cam, int width, int height) {
    shadow_.reset();
    if (!looks_.shadows) return;
    std::optional<ShadowView> fit = FitShadow(v, cam, width, height);
    if (!fit || !PrepareShadowMap()) return;
    const Planes planes = FrustumPlanes(fit->viewProj);
    visible_.clear();
    for (const MeshDraw& m : v.meshes) {
        if (!m.geometry || m.albedo.a < 0.999f || !DrawsLayer(cam.layerMask, m.layer)) continue;
        Uploaded* u = Upload(m.geometry);
        if (u == nullptr || u->count == 0 || !MayBeVisible(planes, m.model, *u)) continue;
        visible_.emplace_back(u, &m);
    }
    std::stable_sort(visible_.begin(), visible_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FillInstances(shadowSlot_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget_.id);
    glViewport(0, 0, kShadowMapSide, kShadowMapSide);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 4.0f);
    glUseProgram(shadowProgram_.id);
    current_ = nullptr;
    glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, fit->viewProj.data());
    for (std::size_t first = 0; first < visible_.size();) {
        std::size_t last = first;
        while (last < visible_.size() && visible_[last].first == visible_[first].first) ++last;
        Uploaded* u = visible_[first].first;
        glBindVertexArray(u->vao.id);
        BindInstances(shadowSlot_, first, false);
        glDrawElementsInstanced(GL_TRIANGLES, u->count, u->indexType, nullptr, static_cast<GLsizei>(last - first));
        ++stats_.drawCalls;
        first = last;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadow_ = fit;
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
        if (Use(texture != 0, general, emissive) == nullptr) {
            first = last;
            continue;
        }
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
