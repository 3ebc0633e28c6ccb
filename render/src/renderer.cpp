/*
 * Draws a frame with OpenGL: the 3D scene first, then the UI on top. DrawFrame runs DrawScene,
 * DrawUi and Evict in that order; DrawScene asks the scene source for a SceneView, draws the
 * offscreen cameras and then the screen's cameras, directly or through a framebuffer that is
 * scaled afterwards. Meshes, pictures and strings are uploaded on first use and cached, and Evict
 * drops stale ones, sprites excepted. Both halves share the texture cache, the white texture and
 * the statistics. The calls need a current OpenGL context of at least 3.3.
 */
#include "render/renderer.hpp"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/log.hpp"
#include "engine/ui.hpp"
#include "gl_util.hpp"

namespace render {
namespace {

using detail::BuildProgram;
using detail::GlTexture;
using detail::MakeTexture;

// Positions arrive in pixels counted from the bottom left and are mapped to clip space: with a
// screen 800 wide, x = 200 becomes 200 / 800 * 2 - 1 = -0.5.
constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
})";

// With the white texture bound this gives the plain vertex colour, so untextured UI shapes need no
// shader of their own.
constexpr const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * vColor; })";

// Meshes are drawn instanced: one draw per geometry, each instance bringing its placement and colours.
constexpr const char* kMeshVertex = R"(#version 330 core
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

// uLightDir points the way the light travels, hence the minus sign. The normal is normalised again
// because interpolation shortens it. Emission is added after lighting, so it shows in the dark
// too. With albedo 0.5, ambient 0.2, light 1 and diffuse 0.6 a channel gives 0.5 * (0.2 + 0.6) =
// 0.4.
constexpr const char* kMeshFragment = R"(#version 330 core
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

// A triangle covering the viewport, made from the vertex index.
constexpr const char* kSkyVertex = R"(#version 330 core
out float vHeight;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vHeight = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 0.999, 1.0);
})";

// Two blends that meet at the horizon colour halfway up the viewport: height 0.25 is an even mix
// of bottom and horizon, 0.75 an even mix of horizon and top.
constexpr const char* kSkyFragment = R"(#version 330 core
in float vHeight;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
out vec4 outColor;
void main() {
    float t = clamp(vHeight, 0.0, 1.0);
    vec3 c = t < 0.5 ? mix(uBottom, uHorizon, t * 2.0) : mix(uHorizon, uTop, t * 2.0 - 1.0);
    outColor = vec4(c, 1.0);
})";

// Particle corners are computed in world space on the CPU, so there is no model matrix here, only
// the camera's.
constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = aColor;
})";

// The effect's texture (white without one: plain squares) times the particle's colour.
constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * vColor; })";

// Copied byte for byte into the instance buffer. The order and sizes of the fields must match the
// float offsets in BindInstances, and those the attribute locations in the mesh vertex shader.
struct Instance {
    float model[16];
    float normal[9];
    float albedo[4];
    float emission[3];
};
// 16 + 9 + 4 + 3 floats. The assertion below catches padding or a new field that would shift the
// offsets BindInstances uses.
constexpr int kInstanceFloats = 32;
static_assert(sizeof(Instance) == kInstanceFloats * sizeof(float));

// Position in pixels from the bottom left, texture coordinates, then colour: 2 + 2 + 4 floats, the
// layout Init describes to the UI vertex array.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

// World position, texture coordinates and colour: 3 + 2 + 4 floats, matching the offsets 0, 3 and
// 5 that Init sets.
struct ParticleVertex {
    float x, y, z, u, v, r, g, b, a;
};

// The GPU copy of one geometry with its bounding sphere. It holds plain GL names and has no
// destructor, so Release must run before an entry is erased.
struct Uploaded {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    GLsizei count = 0;
    // Weak, so the cache does not keep geometry alive. It also tells a live geometry from a new
    // one allocated at the same address.
    std::weak_ptr<const MeshGeometry> source;
    std::uint64_t lastFrame = 0;
    engine::Vector3 centre;  // a sphere around the vertices, in the mesh's own space
    float radius = 0.0f;
};

// The six planes of a view-projection's frustum (a, b, c, d with a point inside when ax+by+cz+d >= 0).
std::array<std::array<float, 4>, 6> FrustumPlanes(const Mat4& m) {
    // With clip = M * p, a point is inside on axis i when -w <= clip[i] <= w. So each plane is the
    // matrix's fourth row plus or minus row i: left, right, bottom, top, near, far.
    std::array<std::array<float, 4>, 6> planes{};
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            auto& p = planes[static_cast<std::size_t>(i * 2 + side)];
            const float sign = side == 0 ? 1.0f : -1.0f;
            // The matrix is stored by columns, so row r of column c is m[c * 4 + r].
            for (int c = 0; c < 4; ++c) p[static_cast<std::size_t>(c)] = m[c * 4 + 3] + sign * m[c * 4 + i];
        }
    }
    // The planes are not normalised; MayBeVisible divides by the length of the normal when it
    // measures a distance.
    return planes;
}

// Whether the mesh's bounding sphere, moved by its model matrix, may be in view.
bool MayBeVisible(const std::array<std::array<float, 4>, 6>& planes, const Mat4& model, const Uploaded& u) {
    // The sphere's centre is taken to world space as a point, so the translation in elements 12 to
    // 14 counts.
    const engine::Vector3 c = u.centre;
    const float x = model[0] * c.x + model[4] * c.y + model[8] * c.z + model[12];
    const float y = model[1] * c.x + model[5] * c.y + model[9] * c.z + model[13];
    const float z = model[2] * c.x + model[6] * c.y + model[10] * c.z + model[14];
    // The longest transformed axis scales the radius, so the sphere still encloses a mesh
    // stretched unevenly: scales of 1, 2 and 3 multiply the radius by 3.
    float scale = 0.0f;
    for (int col = 0; col < 3; ++col) {
        const float sx = model[col * 4], sy = model[col * 4 + 1], sz = model[col * 4 + 2];
        scale = std::max(scale, std::sqrt(sx * sx + sy * sy + sz * sz));
    }
    const float r = u.radius * scale;
    for (const auto& p : planes) {
        // Signed distance from the plane, positive inside. Only a sphere wholly behind one plane
        // is rejected, so near the frustum's corners an unseen mesh may still pass, which costs a
        // draw but loses nothing. A plane with a zero normal is skipped instead of divided by.
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0.0f && (p[0] * x + p[1] * y + p[2] * z + p[3]) / len < -r) return false;
    }
    return true;
}

// Used for both registry textures and sprites. The version and the last frame matter only for
// registry textures; SpriteFor leaves them at zero.
struct CachedTexture {
    GlTexture tex;
    std::uint64_t version = 0;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

// A string rendered in white at a whole pixel size; DrawText supplies the colour and the final
// scale.
struct CachedText {
    GlTexture tex;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

// A framebuffer with its colour texture and depth buffer. The framebuffer and the depth buffer are
// plain GL names, so ReleaseTarget must run before a Target is dropped.
struct Target {
    GLuint fbo = 0;
    GlTexture colour;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

// Framebuffers larger than this are refused: no window or render target needs them.
constexpr int kMaxTargetSide = 8192;

// No transpose is requested because Mat4 already has the column order GL expects.
void ToGl(const Mat4& m, GLint location) { glUniformMatrix4fv(location, 1, GL_FALSE, m.data()); }

// Inverse transpose of the upper 3×3, so normals stay perpendicular under non-uniform scale.
std::array<float, 9> NormalMatrix(const Mat4& m) {
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    const float det = a * A + b * B + c * C;
    // A determinant near zero, as with a model flattened on one axis, gives factor 0 instead of a
    // division by zero.
    const float s = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    // Column-major inverse transpose = the cofactor matrix / det, laid out by columns.
    return {A * s, B * s, C * s, D * s, E * s, F * s, G * s, H * s, I * s};
}

}  // namespace

// Holds the GL objects, the caches and the working lists of a frame. The vectors are members so
// that their memory is reused from frame to frame.
struct Renderer::Impl {
    std::shared_ptr<FontLibrary> fonts;
    SceneSource source;
    FrameStats stats;
    // Counts the frames drawn. Cache entries store it on use, and Evict compares against it.
    std::uint64_t frame = 0;

    GLuint uiProgram = 0, meshProgram = 0, skyProgram = 0, particleProgram = 0;
    GLint uiScreen = -1, uiTexture = -1;
    GLint meshViewProj = -1, meshLightDir = -1, meshLight = -1, meshAmbient = -1, meshTexture = -1, meshTextured = -1;
    GLuint instanceVbo = 0;
    std::vector<Instance> instances;
    // Visible meshes of the current pass. The pointers lead into the meshes map and into the
    // view's mesh list, so they hold only until an entry is erased or the view is replaced; the
    // list is rebuilt in each pass.
    std::vector<std::pair<Uploaded*, const MeshDraw*>> visible;
    // View-space depth indexed by a mesh's position in the view's list, not in visible, so that
    // sorting visible leaves it valid. Only slots of visible meshes are filled in.
    std::vector<float> depths;
    GLint skyTop = -1, skyHorizon = -1, skyBottom = -1;
    GLint particleViewProj = -1, particleTexture = -1;
    std::vector<std::pair<engine::TextureId, std::size_t>> particleRuns;  // texture, first vertex
    engine::Application* app = nullptr;                                   // while a frame is drawn
    // The empty vertex array has no attributes. A core profile needs some vertex array bound even
    // when the shader makes its vertices itself, as the sky's does.
    GLuint uiVao = 0, uiVbo = 0, emptyVao = 0, particleVao = 0, particleVbo = 0;
    // One white pixel, bound wherever a texture is absent or cannot be found, so that the colour
    // passes through unchanged.
    GlTexture white;

    // Keyed by address. Upload checks the weak reference as well, since a freed address can be
    // handed out again. References to elements survive a rehash, so the pointers in visible stay
    // good while more meshes are added.
    std::unordered_map<const MeshGeometry*, Uploaded> meshes;
    std::map<engine::TextureId, CachedTexture> textures;
    std::map<std::string, CachedTexture> sprites;
    // The pictures given to SetSprite stay here in main memory; SpriteFor uploads one the first
    // time it is drawn.
    std::map<std::string, engine::Texture2D> spriteImages;
    // Keyed by text, pixel size, bold and italic. Colour is left out, so the same string in two
    // colours shares one texture.
    std::map<std::tuple<std::string, int, bool, bool>, CachedText> texts;
    // Keyed by the number the camera's target carries, which ReadTarget uses to find the picture
    // again.
    std::map<std::uint64_t, Target> targets;
    Target scene;  // the screen's cameras when the scene is drawn smaller than the frame

    // UI triangles waiting for one draw call, to be drawn with batchTexture. Anything that changes
    // the texture or the scissor must call Flush first.
    std::vector<UiVertex> batch;
    GLuint batchTexture = 0;
    std::vector<ParticleVertex> particleVerts;
    // Kept after the frame ends, so geometry it refers to stays alive until the next DrawScene
    // replaces it.
    SceneView view;
    std::vector<const MeshDraw*> sorted;

    // The GL context must still be current. This also runs after a failed Init, when some names
    // are still 0; the delete calls for vertex arrays and buffers ignore those.
    ~Impl() {
        for (auto& [key, m] : meshes) Release(m);
        for (auto& [key, t] : targets) ReleaseTarget(t);
        ReleaseTarget(scene);
        for (GLuint p : {uiProgram, meshProgram, skyProgram, particleProgram})
            if (p != 0) glDeleteProgram(p);
        GLuint vaos[] = {uiVao, emptyVao, particleVao};
        glDeleteVertexArrays(3, vaos);
        GLuint bufs[] = {uiVbo, particleVbo, instanceVbo};
        glDeleteBuffers(3, bufs);
    }

    // Leaves the old names in place, so the entry must be erased or destroyed straight afterwards.
    static void Release(Uploaded& m) {
        glDeleteVertexArrays(1, &m.vao);
        GLuint bufs[] = {m.vbo, m.ebo};
        glDeleteBuffers(2, bufs);
    }
    // Can be called twice or on an unused target, since everything is zeroed. The zeroed size and
    // name also make the next Prepare build the framebuffer anew.
    static void ReleaseTarget(Target& t) {
        if (t.fbo != 0) glDeleteFramebuffers(1, &t.fbo);
        if (t.depth != 0) glDeleteRenderbuffers(1, &t.depth);
        t.colour.Reset();
        t.fbo = 0;
        t.depth = 0;
        t.width = 0;
        t.height = 0;
    }

    // Returns false with a message in error when a shader or the GL setup fails. The programs are
    // built as a chain, each only if the one before succeeded, so the message is from the first
    // failure.
    bool Init(std::string* error) {
        uiProgram = BuildProgram(kUiVertex, kUiFragment, error);
        meshProgram = uiProgram ? BuildProgram(kMeshVertex, kMeshFragment, error) : 0;
        skyProgram = meshProgram ? BuildProgram(kSkyVertex, kSkyFragment, error) : 0;
        particleProgram = skyProgram ? BuildProgram(kParticleVertex, kParticleFragment, error) : 0;
        if (particleProgram == 0) return false;
        uiScreen = glGetUniformLocation(uiProgram, "uScreen");
        uiTexture = glGetUniformLocation(uiProgram, "uTexture");
        meshViewProj = glGetUniformLocation(meshProgram, "uViewProj");
        meshLightDir = glGetUniformLocation(meshProgram, "uLightDir");
        meshLight = glGetUniformLocation(meshProgram, "uLight");
        meshAmbient = glGetUniformLocation(meshProgram, "uAmbient");
        meshTexture = glGetUniformLocation(meshProgram, "uTexture");
        meshTextured = glGetUniformLocation(meshProgram, "uTextured");
        // No attributes are set up for this buffer here: they belong to each mesh's vertex array,
        // and BindInstances sets them at every draw.
        glGenBuffers(1, &instanceVbo);
        skyTop = glGetUniformLocation(skyProgram, "uTop");
        skyHorizon = glGetUniformLocation(skyProgram, "uHorizon");
        skyBottom = glGetUniformLocation(skyProgram, "uBottom");
        particleViewProj = glGetUniformLocation(particleProgram, "uViewProj");
        particleTexture = glGetUniformLocation(particleProgram, "uTexture");

        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        const auto uiStride = static_cast<GLsizei>(sizeof(UiVertex));
        glEnableVertexAttribArray(0);
        // The pointer call records the buffer bound at that moment into the vertex array, so uiVbo
        // has to be bound first. Later uploads into the same buffer need no new setup.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(2 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(4 * sizeof(float)));

        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleVbo);
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        const auto pStride = static_cast<GLsizei>(sizeof(ParticleVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, pStride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, pStride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, pStride, reinterpret_cast<void*>(5 * sizeof(float)));

        glGenVertexArrays(1, &emptyVao);
        // Unbinding keeps later buffer and attribute calls from altering the array set up last.
        glBindVertexArray(0);
        const std::uint8_t px[4] = {255, 255, 255, 255};
        white.id = MakeTexture(1, 1, GL_RGBA, px);
        // GL errors are sticky until read, so this one check covers the whole setup. An error left
        // pending from before Init would also make it fail.
        if (glGetError() != GL_NO_ERROR) {
            if (error) *error = "OpenGL reported an error while the renderer started";
            return false;
        }
        return true;
    }

    // ---- 3D ----

    Uploaded* Upload(const std::shared_ptr<const MeshGeometry>& g) {
        // Returns the geometry's GPU copy, made on first use, or null when it has no vertices or
        // no indices. A cached copy is found by identity alone, so changing a geometry's contents
        // in place does not upload it again.
        auto it = meshes.find(g.get());
        if (it != meshes.end()) {
            // An expired or different source means the entry belonged to a geometry that is gone,
            // so it must not be reused for this one.
            if (it->second.source.lock() == g) return &it->second;
            Release(it->second);  // the address was reused by a new geometry
            meshes.erase(it);
        }
        if (g->positions.empty() || g->indices.empty()) return nullptr;
        Uploaded m;
        m.source = g;
        std::vector<float> data;
        data.reserve(g->positions.size() * 8);
        for (std::size_t i = 0; i < g->positions.size(); ++i) {
            const auto& p = g->positions[i];
            // Missing normals fall back to up and missing texture coordinates to (0, 0), so arrays
            // shorter than the positions are not read past their end. The result is 8 floats a
            // vertex.
            const engine::Vector3 n = i < g->normals.size() ? g->normals[i] : engine::Vector3::up();
            const engine::Vector2 uv = i < g->uvs.size() ? g->uvs[i] : engine::Vector2{0, 0};
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
        }
        // Indices past the vertices would read outside the buffer.
        std::vector<std::uint32_t> indices;
        indices.reserve(g->indices.size());
        for (std::uint32_t i : g->indices)
            if (i < g->positions.size()) indices.push_back(i);
        // Cuts a trailing partial triangle: 8 indices become 8 / 3 * 3 = 6. The count may end up
        // 0; DrawCamera then skips the mesh.
        indices.resize(indices.size() / 3 * 3);
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glGenBuffers(1, &m.ebo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        // The index buffer's binding is stored in the vertex array, so this must happen while
        // m.vao is bound. That is why drawing only needs to bind the array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(11);
        glVertexAttribPointer(11, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
        glBindVertexArray(0);
        m.count = static_cast<GLsizei>(indices.size());
        // The sphere is centred on the bounding box and reaches the farthest vertex. Corners (0,
        // 0, 0) and (2, 2, 2) give centre (1, 1, 1) and radius of about 1.73. It is computed once
        // here and reused for culling by each camera.
        engine::Vector3 lo = g->positions.front(), hi = g->positions.front();
        for (const auto& p : g->positions) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        m.centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        for (const auto& p : g->positions) m.radius = std::max(m.radius, engine::Vector3::Distance(p, m.centre));
        return &meshes.emplace(g.get(), std::move(m)).first->second;
    }

    // Points the bound vertex array's instance attributes at the instances from byte offset on.
    void BindInstances(std::size_t offset) const {
        // Has to be bound before the pointer calls below, which record it. Uploading a mesh binds
        // other buffers, so the binding cannot be taken over from earlier.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const auto stride = static_cast<GLsizei>(sizeof(Instance));
        auto attribute = [&](GLuint location, GLint size, std::size_t floatOffset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset + floatOffset * sizeof(float)));
            // A divisor of 1 advances the attribute once per instance instead of once per vertex.
            glVertexAttribDivisor(location, 1);
        };
        // A matrix attribute takes one location per column: the model matrix uses 2 to 5 and the
        // normal matrix 6 to 8. Their floats start at 0 and 16, followed by albedo at 25 and
        // emission at 29.
        for (GLuint c = 0; c < 4; ++c) attribute(2 + c, 4, c * 4);
        for (GLuint c = 0; c < 3; ++c) attribute(6 + c, 3, 16 + c * 3);
        attribute(9, 4, 25);
        attribute(10, 3, 29);
    }

    // A framebuffer of that size with colour and depth, kept while the size stays; false when it cannot
    // be made complete (then it is released).
    static bool Prepare(Target& target, int width, int height) {
        // An unchanged size returns here without touching the framebuffer binding, while a rebuild
        // ends with framebuffer 0 bound. Callers therefore bind the target themselves afterwards.
        if (target.fbo != 0 && target.width == width && target.height == height) return true;
        ReleaseTarget(target);
        target.width = width;
        target.height = height;
        // Only storage is reserved; the contents are undefined until the caller clears them.
        target.colour.id = MakeTexture(width, height, GL_RGBA, nullptr);
        glGenRenderbuffers(1, &target.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glGenFramebuffers(1, &target.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour.id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Releasing resets the stored size too, so a later call tries again rather than taking the
        // broken target for a finished one.
        if (!complete) ReleaseTarget(target);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete;
    }

    // Finds or builds the framebuffer for a camera's target and marks it as used this frame. Null
    // means the size is out of range or the framebuffer could not be completed, and the caller
    // skips the camera.
    Target* TargetFor(const RenderTargetDraw& t) {
        if (t.width <= 0 || t.height <= 0 || t.width > kMaxTargetSide || t.height > kMaxTargetSide) return nullptr;
        Target& target = targets[t.key];
        if (!Prepare(target, t.width, t.height)) {
            engine::Log::Error("A render target's framebuffer is incomplete; the camera draws nothing.");
            targets.erase(t.key);
            return nullptr;
        }
        target.lastFrame = frame;
        return &target;
    }

    // Fills the current viewport. With the depth test off nothing is written to the depth buffer
    // either, so meshes drawn later are not hidden by the sky. Depth test and blending stay off;
    // DrawCamera sets them again.
    void DrawSky(const SceneView& v) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(skyProgram);
        glUniform3f(skyTop, v.skyTop.r, v.skyTop.g, v.skyTop.b);
        glUniform3f(skyHorizon, v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b);
        glUniform3f(skyBottom, v.skyBottom.r, v.skyBottom.g, v.skyBottom.b);
        glBindVertexArray(emptyVao);
        // Vertex numbers 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one triangle that
        // contains the whole clip square without a diagonal seam.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }

    // Draws one camera into the framebuffer already bound, in the order clear, opaque meshes,
    // see-through meshes, particles. The size is that of the framebuffer, which need not be the
    // window's.
    void DrawCamera(const SceneView& v, const CameraDraw& cam, int fbWidth, int fbHeight) {
        // The viewport is given as fractions of the framebuffer: x = 0.5 and width = 0.5 in one
        // 1280 wide give pixel 640 and 640 pixels. A camera rounded down to no pixels is skipped,
        // which also keeps the aspect ratio from dividing by zero.
        const int x = static_cast<int>(std::lround(cam.viewport.x * static_cast<float>(fbWidth)));
        const int y = static_cast<int>(std::lround(cam.viewport.y * static_cast<float>(fbHeight)));
        const int w = static_cast<int>(std::lround(cam.viewport.width * static_cast<float>(fbWidth)));
        const int h = static_cast<int>(std::lround(cam.viewport.height * static_cast<float>(fbHeight)));
        if (w <= 0 || h <= 0) return;
        ++stats.cameras;
        glViewport(x, y, w, h);
        // glClear ignores the viewport but obeys the scissor, so without this a camera covering
        // part of the picture would wipe the others.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        // Depth clears are masked by this flag as well, so it must be on before the clear below.
        glDepthMask(GL_TRUE);
        // With Nothing, both depth and colour of earlier cameras remain, and this camera's meshes
        // are tested against them.
        if (cam.clear != CameraClear::Nothing) glClear(GL_DEPTH_BUFFER_BIT);
        if (cam.clear == CameraClear::Sky) {
            DrawSky(v);
        } else if (cam.clear == CameraClear::Color) {
            glClearColor(cam.background.r, cam.background.g, cam.background.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }

        // Taken from the rounded pixel size, so the picture is not stretched. A projection
        // supplied by the camera is used as it is, and the aspect ratio is then ignored.
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const Mat4 proj = cam.projection     ? *cam.projection
                          : cam.orthographic ? Orthographic(cam.orthographicSize, aspect, cam.nearPlane, cam.farPlane)
                                             : Perspective(cam.fieldOfView, aspect, cam.nearPlane, cam.farPlane);
        const Mat4 viewMat = cam.view ? *cam.view : ViewMatrix(cam.position, cam.rotation);
        const Mat4 viewProj = Multiply(proj, viewMat);
        const auto planes = FrustumPlanes(viewProj);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Meshes wind their front faces counter-clockwise seen from outside; the backs are never seen.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glUseProgram(meshProgram);
        ToGl(viewProj, meshViewProj);
        glUniform1i(meshTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        engine::Vector3 l = v.lightDirection;
        const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
        // A direction of nearly zero length is left alone rather than divided by. With a zero
        // vector the diffuse term is 0 and only ambient light and emission remain.
        if (len > 1e-6f) l = {l.x / len, l.y / len, l.z / len};
        glUniform3f(meshLightDir, l.x, l.y, l.z);
        glUniform3f(meshLight, v.lightColor.r, v.lightColor.g, v.lightColor.b);
        glUniform3f(meshAmbient, v.ambient.r, v.ambient.g, v.ambient.b);
        // Opaque first, then the see-through ones with blending.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            visible.clear();
            for (const MeshDraw& m : v.meshes) {
                // Splits the meshes by alpha: 0.5 is skipped in pass 0 and drawn in pass 1, while
                // 0.9995 counts as opaque. Meshes without geometry are skipped in both.
                if (!m.geometry || ((m.albedo.a < 0.999f) != (pass == 1))) continue;
                // The mask has one bit per layer: a mask of 5 shows layers 0 and 2. The range test
                // comes first because shifting by a negative or too large amount is undefined.
                if (m.layer < 0 || m.layer > 31 || ((cam.layerMask >> m.layer) & 1u) == 0) continue;
                // Upload comes before the visibility test because the bounding sphere is computed
                // there. An unseen mesh is therefore uploaded too.
                Uploaded* u = Upload(m.geometry);
                if (u == nullptr || u->count == 0) continue;
                u->lastFrame = frame;
                if (!MayBeVisible(planes, m.model, *u)) continue;
                visible.emplace_back(u, &m);
            }
            if (visible.empty()) continue;
            // Grouped by geometry; opaque ones near to far inside a group so hidden fragments fail the
            // depth test early, see-through ones far to near so they blend over what is behind them.
            depths.resize(v.meshes.size());
            for (const auto& [u, m] : visible) {
                const std::size_t i = static_cast<std::size_t>(m - v.meshes.data());
                // The z of the model's origin in view space. The view's own translation, element
                // 14, is left out: it is the same for every mesh and does not change the order.
                depths[i] = viewMat[2] * m->model[12] + viewMat[6] * m->model[13] + viewMat[10] * m->model[14];
            }
            std::stable_sort(visible.begin(), visible.end(), [&](const auto& a, const auto& b) {
                // Geometry and then texture come first so that equal pairs lie side by side and
                // become one instanced draw below. Depth only decides within such a group.
                if (a.first != b.first) return a.first < b.first;
                if (a.second->texture != b.second->texture) return a.second->texture < b.second->texture;
                const float da = depths[static_cast<std::size_t>(a.second - v.meshes.data())];
                const float db = depths[static_cast<std::size_t>(b.second - v.meshes.data())];
                return pass == 0 ? da > db : da < db;  // view space looks down -z: nearer is larger
            });
            // Filled in the same order as visible, so index i means the same mesh in both and a
            // run of one is a run of the other.
            instances.resize(visible.size());
            for (std::size_t i = 0; i < visible.size(); ++i) {
                const MeshDraw& m = *visible[i].second;
                Instance& in = instances[i];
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
            // Replaces the whole buffer for this pass. glBufferData gives it fresh contents, so
            // draws already issued from the earlier data are not disturbed.
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                         instances.data(), GL_STREAM_DRAW);
            // Finds runs of equal geometry and texture and draws each at once. With pairs A, A, A,
            // B the runs are 0 to 3 and 3 to 4: two draws for four meshes.
            for (std::size_t first = 0; first < visible.size();) {
                std::size_t last = first;
                while (last < visible.size() && visible[last].first == visible[first].first &&
                       visible[last].second->texture == visible[first].second->texture)
                    ++last;
                Uploaded* u = visible[first].first;
                const engine::TextureId texture = visible[first].second->texture;
                CachedTexture* t =
                    app != nullptr && texture != engine::kNoTexture ? TextureFor(*app, texture) : nullptr;
                // Bound after TextureFor, which may have created a texture and changed the
                // binding. If the texture is not available the mesh is drawn untextured.
                glBindTexture(GL_TEXTURE_2D, t != nullptr ? t->tex.id : white.id);
                glUniform1i(meshTextured, t != nullptr ? 1 : 0);
                glBindVertexArray(u->vao);
                // GL 3.3 has no draw call with a first instance, so the run's start is given by
                // moving the attribute pointers. For a run from 3 the offset is 3 * 128 = 384
                // bytes.
                BindInstances(first * sizeof(Instance));
                glDrawElementsInstanced(GL_TRIANGLES, u->count, GL_UNSIGNED_INT, nullptr,
                                        static_cast<GLsizei>(last - first));
                // Counted per camera, so a mesh seen by two cameras adds two.
                stats.meshes += last - first;
                ++stats.drawCalls;
                first = last;
            }
        }

        // The particle quads, the sky, the blit and the UI do not rely on culling, so it ends with
        // the meshes.
        glDisable(GL_CULL_FACE);
        if (!v.particles.empty()) {
            // Quads facing the camera: spanned by its right and up axes.
            const engine::Vector3 right{viewMat[0], viewMat[4], viewMat[8]};
            const engine::Vector3 up{viewMat[1], viewMat[5], viewMat[9]};
            particleVerts.clear();
            particleRuns.clear();
            for (const ParticleDraw& p : v.particles) {
                if (p.layer < 0 || p.layer > 31 || ((cam.layerMask >> p.layer) & 1u) == 0) continue;
                // A new run starts whenever the texture changes, which keeps the particles in the
                // order given. Textures A, A, B, A make three runs with first vertices 0, 12 and
                // 18.
                if (particleRuns.empty() || particleRuns.back().first != p.texture)
                    particleRuns.emplace_back(p.texture, particleVerts.size());
                const float s = p.size * 0.5f;
                // Two triangles per particle, with corners in half sizes from the centre. The same
                // -1 and 1 become texture coordinates 0 and 1 below.
                const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (const auto& c : corners) {
                    const engine::Vector3 q = p.position + right * (c[0] * s) + up * (c[1] * s);
                    particleVerts.push_back({q.x, q.y, q.z, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f, p.color.r, p.color.g,
                                             p.color.b, p.color.a});
                }
            }
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Particles are still hidden by meshes in front, but write no depth, so one does not
            // cut holes into those drawn after it. It is turned back on below, since later depth
            // clears need it.
            glDepthMask(GL_FALSE);
            glUseProgram(particleProgram);
            ToGl(viewProj, particleViewProj);
            glUniform1i(particleTexture, 0);
            glActiveTexture(GL_TEXTURE0);
            glBindVertexArray(particleVao);
            glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleVerts.size() * sizeof(ParticleVertex)),
                         particleVerts.data(), GL_STREAM_DRAW);
            for (std::size_t r = 0; r < particleRuns.size(); ++r) {
                const std::size_t first = particleRuns[r].second;
                // A run ends where the next begins, and the last one ends with the vertex list.
                const std::size_t end = r + 1 < particleRuns.size() ? particleRuns[r + 1].second : particleVerts.size();
                CachedTexture* t = app != nullptr && particleRuns[r].first != engine::kNoTexture
                                       ? TextureFor(*app, particleRuns[r].first)
                                       : nullptr;
                glBindTexture(GL_TEXTURE_2D, t != nullptr ? t->tex.id : white.id);
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
                ++stats.drawCalls;
            }
            glDepthMask(GL_TRUE);
            stats.particles += particleVerts.size() / 6;
        }
        glBindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
    }

    // Fills the view from the source and draws its cameras. The width and height are the window
    // framebuffer's; the scene size is the resolution the screen's cameras draw at.
    void DrawScene(engine::Application& app, int width, int height, int sceneWidth, int sceneHeight) {
        view = SceneView{};
        if (source) source(app, view);
        std::vector<const CameraDraw*> cams;
        for (const auto& c : view.cameras) cams.push_back(&c);
        // Lower depth draws first, so higher ones end up on top. The stable sort keeps the
        // source's order for equal depths.
        std::stable_sort(cams.begin(), cams.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        // The scissor would limit the clear below, so it has to be off.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The screen's cameras draw into a smaller (or larger) framebuffer that is then scaled to the frame.
        bool scaled = (sceneWidth != width || sceneHeight != height) && sceneWidth > 0 && sceneHeight > 0 &&
                      sceneWidth <= kMaxTargetSide && sceneHeight <= kMaxTargetSide;
        // If the framebuffer cannot be made the frame goes on at the window's size rather than
        // being lost.
        if (scaled && !Prepare(scene, sceneWidth, sceneHeight)) {
            engine::Log::Error("The scene's framebuffer is incomplete; the scene is drawn at the window's size.");
            scaled = false;
        }
        // Frees the memory when scaling is turned off; on a target already released it does
        // nothing.
        if (!scaled) ReleaseTarget(scene);
        const GLuint screenFbo = scaled ? scene.fbo : 0;
        const int screenWidth = scaled ? sceneWidth : width;
        const int screenHeight = scaled ? sceneHeight : height;
        stats.sceneWidth = screenWidth;
        stats.sceneHeight = screenHeight;
        bool onScreen = false;
        // Offscreen cameras first, so the screen's cameras could show what they drew.
        for (const CameraDraw* c : cams) {
            if (!c->target) continue;
            Target* t = TargetFor(*c->target);
            if (t == nullptr) continue;
            glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
            glClearColor(0, 0, 0, 1);
            // The whole target is cleared, not just the camera's viewport, so parts it does not
            // cover are black. If two cameras share a key and a size, only the later picture
            // remains.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawCamera(view, *c, t->width, t->height);
            if (c->target->readBack != nullptr) {
                std::vector<std::uint8_t> rgb(static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) *
                                              3u);
                // Rows of 3-byte pixels need not be a multiple of 4 bytes. At width 5 a row has 15
                // bytes, and the default alignment of 4 would pad it to 16 and write past the end
                // of the vector.
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                // Reads from the framebuffer bound for this camera, which DrawCamera leaves bound.
                // The call waits for the GPU to finish drawing, so each read-back costs time.
                glReadPixels(0, 0, t->width, t->height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
                c->target->readBack->SetPixels(t->width, t->height, std::move(rgb));
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
        if (scaled) {
            glViewport(0, 0, screenWidth, screenHeight);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        for (const CameraDraw* c : cams) {
            if (c->target) continue;
            DrawCamera(view, *c, screenWidth, screenHeight);
            onScreen = true;
        }
        if (!onScreen) {
            // Nothing draws the world: the sky alone behind the screens.
            glViewport(0, 0, screenWidth, screenHeight);
            DrawSky(view);
        }
        // Stretches the scene over the window with linear filtering, without keeping its
        // proportions. The scissor must be off, as it also limits blits; DrawCamera leaves it off.
        if (scaled) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ++stats.drawCalls;
        }
        // The offscreen and scaled cameras changed the viewport, so the window's is put back.
        glViewport(0, 0, width, height);
    }

    // ---- UI ----

    void Flush() {
        // Draws the waiting triangles with batchTexture. The UI program and uiVao must be bound,
        // as DrawUi does. The texture is bound here each time because uploads since the last flush
        // may have bound another.
        if (batch.empty()) return;
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(UiVertex)), batch.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
        ++stats.drawCalls;
        batch.clear();
    }

    // Switches the texture for the vertices added next, first drawing those collected for the old
    // one. It must be called before they are added; using the same texture again keeps the batch
    // growing.
    void Use(GLuint tex) {
        if (tex != batchTexture) Flush();
        batchTexture = tex;
    }

    // Adds two triangles, a b d and a d e, that share the diagonal. y grows upwards, so v0 belongs
    // to the bottom edge and v1 to the top.
    void Quad(const engine::Rect& r, float u0, float v0, float u1, float v1, const engine::Color& c) {
        const UiVertex a{r.xMin(), r.yMin(), u0, v0, c.r, c.g, c.b, c.a};
        const UiVertex b{r.xMax(), r.yMin(), u1, v0, c.r, c.g, c.b, c.a};
        const UiVertex d{r.xMax(), r.yMax(), u1, v1, c.r, c.g, c.b, c.a};
        const UiVertex e{r.xMin(), r.yMax(), u0, v1, c.r, c.g, c.b, c.a};
        batch.insert(batch.end(), {a, b, d, a, d, e});
    }

    // Returns the GPU copy of a registry texture, or null when it is missing or has no size;
    // callers then use white. The pointer leads into a std::map and stays valid until Evict
    // removes the entry.
    CachedTexture* TextureFor(engine::Application& app, engine::TextureId id) {
        const engine::Texture2D* t = app.Service<engine::TextureRegistry>().Get(id);
        if (t == nullptr || t->Width() <= 0 || t->Height() <= 0) return nullptr;
        CachedTexture& c = textures[id];
        // The picture is uploaded again when its version or size differs from what was cached, so
        // changes to a texture show on its next draw.
        if (c.tex.id == 0 || c.version != t->Version() || c.width != t->Width() || c.height != t->Height()) {
            c.tex.Reset();
            c.tex.id = MakeTexture(t->Width(), t->Height(), GL_RGB, t->Pixels().data());
            c.version = t->Version();
            c.width = t->Width();
            c.height = t->Height();
        }
        c.lastFrame = frame;
        return &c;
    }

    // Null when the name is empty or no picture was set for it. Unlike TextureFor it compares no
    // version: a changed picture is noticed because SetSprite erases the cached entry.
    CachedTexture* SpriteFor(const std::string& name) {
        if (name.empty()) return nullptr;
        auto img = spriteImages.find(name);
        if (img == spriteImages.end()) return nullptr;
        CachedTexture& c = sprites[name];
        if (c.tex.id == 0) {
            c.tex.id = MakeTexture(img->second.Width(), img->second.Height(), GL_RGB, img->second.Pixels().data());
            c.width = img->second.Width();
            c.height = img->second.Height();
        }
        return &c;
    }

    // Renders a string once and reuses the texture while it is being drawn. Failures return null
    // and are not cached, so the same string is tried again next time.
    CachedText* TextFor(const std::string& text, int px, bool bold, bool italic) {
        auto key = std::make_tuple(text, px, bold, italic);
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastFrame = frame;
            return &it->second;
        }
        TTF_Font* font = fonts ? fonts->Font(px, bold, italic) : nullptr;
        if (font == nullptr) return nullptr;
        // Rendered in white, so multiplying by the vertex colour in the shader gives the colour
        // wanted.
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        if (rendered == nullptr) return nullptr;
        // Converts to 4 bytes a pixel, in the order R, G, B, A on a little-endian machine, as the
        // GL_RGBA upload needs.
        SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(rendered);
        if (surface == nullptr) return nullptr;
        // Rows bottom first, like every texture here.
        const int w = surface->w, h = surface->h;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
        SDL_LockSurface(surface);
        for (int row = 0; row < h; ++row) {
            const auto* src = static_cast<const std::uint8_t*>(surface->pixels) + row * surface->pitch;
            // SDL rows run from the top and may be padded, so the source steps by pitch and the
            // target by w * 4. With h = 3, row 0 goes to row 2.
            std::copy(src, src + w * 4, rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w * 4));
        }
        SDL_UnlockSurface(surface);
        SDL_FreeSurface(surface);
        CachedText c;
        c.tex.id = MakeTexture(w, h, GL_RGBA, rgba.data());
        c.width = w;
        c.height = h;
        c.lastFrame = frame;
        return &texts.emplace(std::move(key), std::move(c)).first->second;
    }

    // Draws the laid-out pieces one by one. They carry their own colours, so only the item's alpha
    // is passed in and multiplied on.
    void DrawText(const engine::Text& text, float alpha) {
        for (const engine::TextPiece& piece : text.ScreenLayout()) {
            if (piece.text.empty() || piece.screenFontSize <= 0.0f) continue;
            const int px = FontLibrary::PixelSize(piece.screenFontSize);
            CachedText* t = TextFor(piece.text, px, piece.style.bold, piece.style.italic);
            // Past this point fonts is set, because TextFor can only make an entry with a font
            // library, and it is used again below.
            if (t == nullptr) continue;
            // The texture has a whole pixel size while the layout's may be fractional. Rendered at
            // 20 for a wanted 19, it is drawn at 19 / 20 = 0.95 of its size.
            const float s = piece.screenFontSize / static_cast<float>(px);
            const float w = static_cast<float>(t->width) * s;
            const float h = static_cast<float>(t->height) * s;
            // Pieces of a line share its bottom; each sits on it with its own line gap below.
            const float gap = std::max(0.0f, fonts->LineHeight(piece.screenFontSize) - h);
            // The corner is rounded to whole pixels, so an unscaled string maps texel to pixel and
            // stays sharp.
            const engine::Rect r{std::round(piece.screenRect.x), std::round(piece.screenRect.y + gap), w, h};
            engine::Color c = piece.color;
            c.a *= alpha;
            Use(t->tex.id);
            Quad(r, 0, 0, 1, 1, c);
        }
    }

    // Draws the collected UI items in order over the finished scene, without a depth test.
    // Neighbours with the same texture and clip share a draw call.
    void DrawUi(engine::Application& app, int width, int height) {
        auto& ui = app.Service<engine::UiSystem>();
        const auto& items = ui.Collect();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(uiProgram);
        glUniform2f(uiScreen, static_cast<float>(width), static_cast<float>(height));
        glUniform1i(uiTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(uiVao);
        // The batch is empty here, so this sets a starting texture without a flush.
        batchTexture = white.id;
        bool scissor = false;
        engine::Rect clip;
        for (const engine::UiDrawItem& item : items) {
            engine::Graphic* g = item.graphic;
            if (g == nullptr) continue;
            // The scissor applies when triangles are drawn, not when they are added, so waiting
            // ones must go out under the old clip before it changes.
            if (item.clipped != scissor || (item.clipped && !(item.clip == clip))) {
                Flush();
                scissor = item.clipped;
                clip = item.clip;
                if (scissor) {
                    glEnable(GL_SCISSOR_TEST);
                    // The clip is widened to whole pixels: from 10.4 to 20.2 it starts at 10 and
                    // is ceil(20.2) - 10 = 11 wide. The maximum with 0 is needed because GL
                    // rejects negative sizes.
                    const float x0 = std::floor(clip.xMin()), y0 = std::floor(clip.yMin());
                    glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0),
                              std::max(0, static_cast<GLint>(std::ceil(clip.xMax()) - x0)),
                              std::max(0, static_cast<GLint>(std::ceil(clip.yMax()) - y0)));
                } else {
                    glDisable(GL_SCISSOR_TEST);
                }
            }
            ++stats.uiItems;
            engine::Color colour = g->DrawColor();
            colour.a *= item.alpha;
            // Text takes the alpha separately because its pieces have their own colours. A graphic
            // of a kind not handled here is counted but draws nothing.
            if (auto* text = dynamic_cast<engine::Text*>(g)) {
                DrawText(*text, item.alpha);
            } else if (auto* raw = dynamic_cast<engine::RawImage*>(g)) {
                CachedTexture* t = TextureFor(app, raw->texture);
                Use(t ? t->tex.id : white.id);
                const engine::Rect& uv = raw->uvRect;
                Quad(item.rect, uv.xMin(), uv.yMin(), uv.xMax(), uv.yMax(), colour);
            } else if (auto* image = dynamic_cast<engine::Image*>(g)) {
                CachedTexture* t =
                    image->texture != engine::kNoTexture ? TextureFor(app, image->texture) : SpriteFor(image->sprite);
                Use(t ? t->tex.id : white.id);
                const auto shape = image->ScreenShape();
                // Fewer than three points enclose no area, and an empty outline has no shape[0] to
                // start from.
                if (shape.size() < 3) continue;
                // A local rectangle that hides the frame counter of the same name. Texture
                // coordinates are measured against it, so with preserveAspect they follow the
                // fitted picture rather than the item's rectangle.
                engine::Rect frame = item.rect;
                if (image->preserveAspect && t != nullptr && t->height > 0)
                    frame = engine::FitAspect(item.rect, static_cast<float>(t->width) / static_cast<float>(t->height));
                auto vertex = [&](const engine::Vector2& p) {
                    const float u = frame.width != 0.0f ? (p.x - frame.x) / frame.width : 0.0f;
                    const float v = frame.height != 0.0f ? (p.y - frame.y) / frame.height : 0.0f;
                    return UiVertex{p.x, p.y, u, v, colour.r, colour.g, colour.b, colour.a};
                };
                // A fan around the first point, which suits convex outlines: four points give the
                // triangles 0 1 2 and 0 2 3.
                for (std::size_t i = 1; i + 1 < shape.size(); ++i)
                    batch.insert(batch.end(), {vertex(shape[0]), vertex(shape[i]), vertex(shape[i + 1])});
            }
        }
        // Draws what is left while the last clip still applies; turning the scissor off first
        // would let it spill outside.
        Flush();
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
    }

    // Runs after both drawing steps, when no waiting UI triangles refer to a texture. An entry
    // last used in frame 100 survives frame 400 (a difference of 300) and goes in 401. Sprites are
    // not removed here.
    void Evict() {
        // Strings and pictures not drawn for a while go; meshes go with their geometry.
        constexpr std::uint64_t kKeepFrames = 300;
        for (auto it = texts.begin(); it != texts.end();)
            it = frame - it->second.lastFrame > kKeepFrames ? texts.erase(it) : std::next(it);
        for (auto it = textures.begin(); it != textures.end();)
            it = frame - it->second.lastFrame > kKeepFrames ? textures.erase(it) : std::next(it);
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.source.expired()) {
                Release(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = targets.begin(); it != targets.end();) {
            if (frame - it->second.lastFrame > kKeepFrames) {
                // Afterwards ReadTarget no longer finds this key, so an offscreen picture stays
                // readable for a limited number of frames after its camera stops drawing.
                ReleaseTarget(it->second);
                it = targets.erase(it);
            } else {
                ++it;
            }
        }
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the full definition of Impl, which only
// this source has. The GL context must still be current.
Renderer::~Renderer() = default;

// Needs a current GL context. Returns null with a message in error when that is too old or the
// setup fails; whatever Init had already created is then released by Impl's destructor.
std::unique_ptr<Renderer> Renderer::Create(std::shared_ptr<FontLibrary> fonts, std::string* error) {
    // epoxy reports the version as ten times the major number plus the minor, so 33 stands for
    // 3.3.
    if (epoxy_gl_version() < 33) {
        if (error) *error = "OpenGL 3.3 is not available";
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->impl_->fonts = std::move(fonts);
    // The default source, used until SetSceneSource replaces it.
    r->impl_->source = EngineScene{};
    if (!r->impl_->Init(error)) return nullptr;
    return r;
}

// Takes effect at the next DrawFrame. An empty source is allowed: the view then keeps its default
// values.
void Renderer::SetSceneSource(SceneSource source) { impl_->source = std::move(source); }

// Sets or replaces the picture for a name. The cached texture is erased so that SpriteFor uploads
// the new picture on its next use; otherwise the old one would stay on screen.
void Renderer::SetSprite(const std::string& name, engine::Texture2D image) {
    impl_->sprites.erase(name);
    impl_->spriteImages[name] = std::move(image);
}

void Renderer::DrawFrame(engine::Application& app, int width, int height, int sceneWidth, int sceneHeight) {
    // A window without an area draws nothing; the frame counter and the previous statistics stay
    // as they were.
    if (width <= 0 || height <= 0) return;
    impl_->stats = {};
    ++impl_->frame;
    impl_->app = &app;
    // A scene size with either side missing means the window's own size, so the scene is drawn
    // directly without scaling.
    if (sceneWidth <= 0 || sceneHeight <= 0) {
        sceneWidth = width;
        sceneHeight = height;
    }
    impl_->DrawScene(app, width, height, sceneWidth, sceneHeight);
    // Must follow the scene, which clears the window's framebuffer and would wipe the UI.
    impl_->DrawUi(app, width, height);
    impl_->Evict();
    // The pointer serves DrawCamera's texture lookups and must not outlive the call, since the
    // application belongs to the caller.
    impl_->app = nullptr;
}

// Copies the window's picture, rows from the bottom up, or returns an empty texture for a size
// without area. Call it after DrawFrame and before the buffers are swapped, because a swap leaves
// the back buffer undefined.
engine::Texture2D Renderer::ReadPixels(int width, int height) const {
    engine::Texture2D out;
    if (width <= 0 || height <= 0) return out;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    out.SetPixels(width, height, std::move(rgb));
    return out;
}

// A reference to the live counters: the next DrawFrame resets them, so copy the result to keep it.
const FrameStats& Renderer::LastFrame() const { return impl_->stats; }

// Copies the last picture drawn for a target's key. Returns false and leaves into alone when there
// is no such framebuffer, because no camera has drawn to it or Evict has removed it.
bool Renderer::ReadTarget(std::uint64_t key, engine::Texture2D& into) const {
    auto it = impl_->targets.find(key);
    if (it == impl_->targets.end() || it->second.fbo == 0) return false;
    const Target& t = it->second;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 3u);
    GLint previous = 0;
    // The read binding is saved and put back, so this can be called between other GL work without
    // redirecting its reads.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.width, t.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return into.SetPixels(t.width, t.height, std::move(rgb));
}

}  // namespace render
