#pragma once
// Lit meshes of one camera: uploaded once per geometry (corners that agree shared, so each is shaded once),
// culled by their bounding spheres, drawn instanced (one draw per geometry and texture), the opaque ones
// first and the see-through ones over them. Each copy brings a 3×4 placement and its colours; the
// inverse-transpose normal matrix comes along only for runs with a copy scaled unevenly (or sheared).
// A draw's copies are uploaded again only when they changed since the same draw last frame.
//
// The looks: gamma-correct colour (colours decoded from sRGB, lit, encoded again), the point lights (the
// desk lamp), shadows of the key light from a depth map drawn once a frame around the main camera's view
// and sampled with two filtered taps (soft edges), and round shapes shaded smoothly (their normals
// averaged over the corners at the same place whose faces meet at a shallow angle, when uploaded).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/looks.hpp"
#include "gl_util.hpp"
#include "render/renderer.hpp"
#include "texture_cache.hpp"

namespace render::detail {

class MeshPass {
public:
    MeshPass(TextureCache& textures, FrameStats& stats) : textures_(textures), stats_(stats) {}
    bool Init(std::string* error);
    // Instance buffers are matched to the frame's draws in the order they come. The frame's looks; a
    // change of smoothing uploads the geometries again.
    void BeginFrame(const engine::LookSet& looks);
    // The key light's depth map around the camera's view, for every camera's draw this frame; none when the
    // looks have no shadows or the scene no key light.
    void DrawShadowMap(const SceneView& view, const CameraDraw& camera, int width, int height);
    // The camera's opaque meshes or its see-through ones (blended, far to near).
    void Draw(const SceneView& view, const CameraDraw& camera, const Mat4& viewMatrix, const Mat4& viewProjection,
              bool seeThrough);
    // Geometries whose owner let them go are freed.
    void Evict();

    struct Uploaded {
        GlVertexArray vao;
        GlBuffer vbo;
        GlBuffer ebo;
        GLsizei count = 0;
        GLenum indexType = GL_UNSIGNED_INT;
        std::weak_ptr<const MeshGeometry> source;
        engine::Vector3 centre;  // a sphere around the vertices, in the mesh's own space
        float radius = 0.0f;
    };
    using Planes = std::array<std::array<float, 4>, 6>;
    // What each drawn copy of a geometry brings: the rows of its model matrix (the last is always
    // 0 0 0 1) and its colours.
    struct Instance {
        float rows[12];
        float albedo[4];
        float emission[3];
    };
    using NormalMatrix = std::array<float, 9>;

private:
    // The shaders for textured or plain meshes, with normals turned by the model matrix or by the
    // normal matrix, with or without a glow.
    struct Program {
        GlProgram program;
        GLint viewProj = -1, lightDir = -1, light = -1, ambient = -1, texture = -1;
        GLint shadowMap = -1, shadowMatrix = -1, shadowTexel = -1, shadowOffset = -1;
        GLint pointPosition = -1, pointColour = -1, pointReach = -1;
        bool set = false;     // this draw's uniforms are in
        bool failed = false;  // did not build; its meshes are not drawn
    };
    // The program's variant: which of these it was built with.
    enum Variant : unsigned {
        kTextured = 1,
        kGeneralNormals = 2,
        kEmissive = 4,
        kGamma = 8,
        kShadows = 16,
        kPointLights = 32,
        kVariants = 64
    };
    // The brightest ones are drawn: a level has its lamp and its fill light.
    static constexpr std::size_t kMaxPointLights = 2;
    // The key light's view for the shadow map: world to clip space, and to the map's texture space.
    struct ShadowView {
        Mat4 viewProj{};
        Mat4 toMap{};
        float texel = 0.0f;  // one texel's side in world units
    };
    // One draw's instance buffers and what was last uploaded to them.
    struct Slot {
        GlBuffer instances;
        GlBuffer normals;
        std::vector<Instance> uploaded;
        std::vector<NormalMatrix> uploadedNormals;
    };

    Uploaded* Upload(const std::shared_ptr<const MeshGeometry>& geometry);
    void Collect(const SceneView& view, const CameraDraw& camera, const Planes& planes, bool seeThrough);
    void Sort(const SceneView& view, const Mat4& viewMatrix, bool seeThrough);
    void FillInstances(Slot& slot);
    void DrawRuns(const Slot& slot, bool seeThrough);
    Program* Use(bool textured, bool general, bool emissive);
    bool Build(unsigned variant, std::string* error);
    void SetLightUniforms(const Program& p) const;
    void SetLights(const SceneView& view);
    engine::Color Light(const engine::Color& colour) const;
    std::optional<ShadowView> FitShadow(const SceneView& view, const CameraDraw& camera, int width, int height) const;
    bool PrepareShadowMap();
    void BindInstances(const Slot& slot, std::size_t first, bool general) const;

    TextureCache& textures_;
    FrameStats& stats_;
    Program programs_[kVariants];
    const Program* current_ = nullptr;
    Mat4 viewProj_{};
    std::array<float, 9> lights_{};  // direction, colour, ambient (decoded to linear with gamma on)
    engine::LookSet looks_;
    bool smoothUploaded_ = false;  // what the uploaded geometries were smoothed by
    // This frame's point lights (decoded with gamma on): position, colour, 1 / range².
    std::size_t pointCount_ = 0;
    std::array<float, kMaxPointLights * 3> pointPositions_{}, pointColours_{};
    std::array<float, kMaxPointLights> pointReach_{};
    // The shadow map, its depth-only program and this frame's view of it (none: no shadows this frame).
    GlTexture shadowMap_;
    GlFramebuffer shadowTarget_;
    GlProgram shadowProgram_;
    GLint shadowViewProj_ = -1;
    bool shadowMapFailed_ = false;  // its framebuffer could not be made: no shadows
    Slot shadowSlot_;
    std::optional<ShadowView> shadow_;
    std::vector<Slot> slots_;
    std::size_t slot_ = 0;
    std::unordered_map<const MeshGeometry*, Uploaded> meshes_;
    // This draw's meshes in view, their depths (by index in the view's list), their instance data and
    // whether each copy needs the full normal matrix.
    std::vector<std::pair<Uploaded*, const MeshDraw*>> visible_;
    std::vector<float> depths_;
    std::vector<Instance> instances_;
    std::vector<NormalMatrix> normals_;
    std::vector<bool> general_;
};

}  // namespace render::detail
