#pragma once
// Anti-aliasing of the drawn scene as it is copied to the frame: where the brightness steps sharply, the
// pixel is blended along the edge's direction (the fast approximate kind, one pass and seven taps),
// elsewhere it is copied as it is. The scene may be smaller than the frame; it is scaled up on the way.
#include <string>

#include "gl_util.hpp"
#include "render/renderer.hpp"

namespace render::detail {

class AntiAliasPass {
public:
    explicit AntiAliasPass(FrameStats& stats) : stats_(stats) {}
    bool Init(std::string* error);
    // The scene's colour texture of sceneWidth × sceneHeight into the bound framebuffer's viewport.
    void Draw(GLuint sceneTexture, int sceneWidth, int sceneHeight);

private:
    FrameStats& stats_;
    GlProgram program_;
    GLint scene_ = -1, texel_ = -1;
    GlVertexArray empty_;  // the triangle comes from the vertex index alone
};

}  // namespace render::detail
