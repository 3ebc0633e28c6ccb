#pragma once
// Lit meshes of one camera: uploaded once per geometry, culled by their bounding spheres, drawn
// instanced (one draw per geometry and texture), the opaque ones first and the see-through ones over them.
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
    void Draw(const SceneView& view, const CameraDraw& camera, const Mat4& viewMatrix, const Mat4& viewProjection);
    // Geometries whose owner let them go are freed.
    void Evict();

    struct Uploaded {
        GlVertexArray vao;
        GlBuffer vbo;
        GlBuffer ebo;
        GLsizei count = 0;
        std::weak_ptr<const MeshGeometry> source;
        engine::Vector3 centre;  // a sphere around the vertices, in the mesh's own space
        float radius = 0.0f;
    };
    using Planes = std::array<std::array<float, 4>, 6>;
    // What each drawn copy of a geometry brings: its placement and colours.
    struct Instance {
        float model[16];
        float normal[9];
        float albedo[4];
        float emission[3];
    };

private:
    Uploaded* Upload(const std::shared_ptr<const MeshGeometry>& geometry);
    void Collect(const SceneView& view, const CameraDraw& camera, const Planes& planes, bool seeThrough);
    void Sort(const SceneView& view, const Mat4& viewMatrix, bool seeThrough);
    void FillInstances();
    void DrawRuns();
    void BindInstances(std::size_t first) const;

    TextureCache& textures_;
    FrameStats& stats_;
    GlProgram program_;
    GLint viewProj_ = -1, lightDir_ = -1, light_ = -1, ambient_ = -1, texture_ = -1, textured_ = -1;
    GlBuffer instanceVbo_;
    std::unordered_map<const MeshGeometry*, Uploaded> meshes_;
    // This draw's meshes in view, their depths (by index in the view's list) and their instance data.
    std::vector<std::pair<Uploaded*, const MeshDraw*>> visible_;
    std::vector<float> depths_;
    std::vector<Instance> instances_;
};

}  // namespace render::detail
