#pragma once
// The sky: a vertical gradient from the ground's colour through the horizon's to the zenith's, filling
// the viewport behind everything: at once, or after the opaque meshes where their depth left the far plane.
#include <string>

#include "gl_util.hpp"
#include "render/renderer.hpp"

namespace render::detail {

class SkyPass {
public:
    explicit SkyPass(FrameStats& stats) : stats_(stats) {}
    bool Init(std::string* error);
    void Draw(const SceneView& view, bool behindDepth);

private:
    FrameStats& stats_;
    GlProgram program_;
    GLint top_ = -1, horizon_ = -1, bottom_ = -1;
    GlVertexArray empty_;  // the triangle comes from the vertex index alone
};

}  // namespace render::detail
