#pragma once
// What the renderer draws of the 3D world in one frame: plain data, gathered from the engine's scene
// (or built by hand in tests and benchmarks), so the drawing code knows no components.
//
// World space follows the engine: y up, a camera looks along its local +z.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math.hpp"
#include "engine/mesh.hpp"
#include "engine/ui.hpp"
#include "engine/ui_texture.hpp"

namespace render {

// Column-major 4×4, as OpenGL takes it.
using Mat4 = std::array<float, 16>;

Mat4 Identity();
Mat4 Multiply(const Mat4& a, const Mat4& b);
// Translation, rotation and scale, applied scale first.
Mat4 Trs(const engine::Vector3& position, const engine::Quaternion& rotation, const engine::Vector3& scale);
// A camera at position with rotation, looking along its +z, into OpenGL's clip space.
Mat4 ViewMatrix(const engine::Vector3& position, const engine::Quaternion& rotation);
Mat4 Perspective(float verticalFovDegrees, float aspect, float nearPlane, float farPlane);
Mat4 Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane);

// Triangles with a normal (and optionally a texture coordinate) per vertex. The renderer uploads a
// geometry once and keeps it while the shared pointer lives.
struct MeshGeometry {
    std::vector<engine::Vector3> positions;
    std::vector<engine::Vector3> normals;
    std::vector<engine::Vector2> uvs;  // may be empty
    std::vector<std::uint32_t> indices;
    bool rounded = false;  // may be shaded smoothly across its shallow edges
};
// One sub-mesh of an engine mesh (all of it when the mesh has no sub-meshes); normals recalculated
// when the mesh has none.
std::shared_ptr<MeshGeometry> GeometryOf(const engine::Mesh& mesh, std::size_t subMesh = 0);

struct MeshDraw {
    std::shared_ptr<const MeshGeometry> geometry;
    Mat4 model = Identity();
    engine::Color albedo = engine::Color::white();
    engine::Color emission = engine::Color::black();
    engine::TextureId texture = engine::kNoTexture;  // multiplied with the albedo at the mesh's uvs
    int layer = 0;                                   // 0..31, matched against the cameras' masks
};

// Whether a camera with that layer mask draws what lies on the layer (0..31; others are never drawn).
inline bool DrawsLayer(std::uint32_t layerMask, int layer) {
    return layer >= 0 && layer <= 31 && ((layerMask >> layer) & 1u) != 0;
}

struct ParticleDraw {
    engine::Vector3 position;
    float size = 0.1f;  // the quad's side in world units
    engine::Color color = engine::Color::white();
    engine::TextureId texture = engine::kNoTexture;  // none: a plain square
    int layer = 0;
};

// Where a camera draws: the window, or an offscreen target whose pixels may be read back.
struct RenderTargetDraw {
    std::uint64_t key = 0;  // the same target keeps the same framebuffer from frame to frame
    int width = 0;
    int height = 0;
    engine::Texture2D* readBack = nullptr;  // filled with what the camera drew, when set
};

enum class CameraClear { Sky, Color, Depth, Nothing };

struct CameraDraw {
    // When given, used as they are (the engine camera's own matrices); else made from the fields below.
    std::optional<Mat4> view;
    std::optional<Mat4> projection;
    engine::Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::identity();
    float fieldOfView = 60.0f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the height
    float nearPlane = 0.1f;
    float farPlane = 500.0f;
    engine::Rect viewport{0, 0, 1, 1};  // normalised, of the window or the target
    int depth = 0;                      // lower draws first
    std::optional<RenderTargetDraw> target;
    std::uint32_t layerMask = ~0u;  // layers of the meshes it draws
    CameraClear clear = CameraClear::Sky;
    engine::Color background = engine::Color::black();
};

// A light shining from a point out to its range, fading to nothing there.
struct PointLightDraw {
    engine::Vector3 position;
    engine::Color color = engine::Color::white();  // times its intensity
    float range = 10.0f;
};

struct SceneView {
    engine::Color skyTop{0.55f, 0.72f, 0.92f, 1};
    engine::Color skyHorizon{0.74f, 0.79f, 0.86f, 1};  // halfway, unless the sky gives one
    engine::Color skyBottom{0.93f, 0.86f, 0.80f, 1};
    engine::Vector3 lightDirection{-0.4f, -1.0f, 0.5f};  // where the light travels
    engine::Color lightColor{1, 0.97f, 0.92f, 1};
    engine::Color ambient{0.35f, 0.36f, 0.42f, 1};
    std::vector<PointLightDraw> pointLights;
    std::vector<MeshDraw> meshes;
    std::vector<ParticleDraw> particles;
    std::vector<CameraDraw> cameras;
};

using SceneSource = std::function<void(engine::Application& app, SceneView& view)>;

// Gathers the engine scene: the render world's cameras (by depth), mesh renderers with their
// materials' colour and emission, particle systems' live particles, the first directional light,
// the point lights, the ambient light and the sky.
// Keeps each mesh's converted geometry until the mesh changes or goes.
class EngineScene {
public:
    void operator()(engine::Application& app, SceneView& view);

private:
    // The mesh's parts as geometries, converted again when it changed.
    const std::vector<std::shared_ptr<MeshGeometry>>& PartsOf(const std::shared_ptr<engine::Mesh>& mesh);

    struct Converted {
        std::weak_ptr<engine::Mesh> mesh;
        std::uint64_t version = 0;
        std::vector<std::shared_ptr<MeshGeometry>> parts;
    };
    std::map<const engine::Mesh*, Converted> meshes_;
    std::uint64_t gathers_ = 0;
};

}  // namespace render
