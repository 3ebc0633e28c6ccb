#pragma once
// Particles of one camera: squares facing it, in the effect's texture (plain without one) and the
// particle's colour, blended over the meshes in the order given.
#include <string>
#include <utility>
#include <vector>

#include "gl_util.hpp"
#include "render/renderer.hpp"
#include "texture_cache.hpp"

namespace render::detail {

class ParticlePass {
public:
    ParticlePass(TextureCache& textures, FrameStats& stats) : textures_(textures), stats_(stats) {}
    bool Init(std::string* error);
    void Draw(const SceneView& view, const CameraDraw& camera, const Mat4& viewMatrix, const Mat4& viewProjection);

    struct Vertex {
        float x, y, z, u, v, r, g, b, a;
    };

private:
    void Build(const SceneView& view, const CameraDraw& camera, const Mat4& viewMatrix);

    TextureCache& textures_;
    FrameStats& stats_;
    GlProgram program_;
    GLint viewProj_ = -1, texture_ = -1;
    StreamedVertices vertices_;
    std::vector<Vertex> quads_;                                    // six corners a particle
    std::vector<std::pair<engine::TextureId, std::size_t>> runs_;  // texture, first vertex
};

}  // namespace render::detail
