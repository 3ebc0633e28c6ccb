#pragma once
// Lit meshes of one camera: uploaded once per geometry (corners that agree shared, so each is shaded once),
// culled by their bounding spheres, drawn instanced (one draw per geometry and texture), the opaque ones
// first and the see-through ones over them. Each copy brings a 3×4 placement and its colours; the
// inverse-transpose normal matrix comes along only for runs with a copy scaled unevenly (or sheared).
// A draw's copies are uploaded again only when they changed since the same draw last frame.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gl_util.hpp"
#include "render/renderer.hpp"
#include "texture_cache.hpp"

namespace render::detail {

class MeshPass {
public:
    MeshPass(TextureCache& textures, FrameStats& stats) : textures_(textures), stats_(stats) {}
    bool Init(std::string* error);
    // Instance buffers are matched to the frame's draws in the order they come.
    void BeginFrame() { slot_ = 0; }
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
        bool set = false;  // this draw's uniforms are in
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
    Program& Use(bool textured, bool general, bool emissive);
    void BindInstances(const Slot& slot, std::size_t first, bool general) const;

    TextureCache& textures_;
    FrameStats& stats_;
    Program programs_[2][2][2];  // [textured][general normals][emissive]
    const Program* current_ = nullptr;
    Mat4 viewProj_{};
    std::array<float, 9> lights_{};  // direction, colour, ambient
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
