#pragma once
// Offscreen framebuffers (colour texture and depth): one for each render target a camera draws into,
// kept from frame to frame while drawn, and the one the screen's cameras use when the scene is drawn
// at another size than the window.
#include <cstdint>
#include <map>

#include "gl_util.hpp"
#include "render/scene_view.hpp"

namespace render::detail {

// Framebuffers larger than this are refused: no window or render target needs them.
inline constexpr int kMaxTargetSide = 8192;

struct Framebuffer {
    GlFramebuffer fbo;
    GlTexture colour;
    GlRenderbuffer depth;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;

    // Made at that size, kept while the size stays; false when it cannot be made complete (then it is
    // released). Leaves the window's framebuffer bound.
    bool Prepare(int width, int height);
    void Release();
};

class FramebufferCache {
public:
    void BeginFrame(std::uint64_t frame) { frame_ = frame; }
    void EndFrame() { EraseUnused(targets_, frame_); }

    // The target's framebuffer, drawn this frame; null (with the reason logged) when it cannot be had.
    Framebuffer* For(const RenderTargetDraw& target);
    // What was drawn into the target last; null when nothing was.
    const Framebuffer* Find(std::uint64_t key) const;

private:
    std::uint64_t frame_ = 0;
    std::map<std::uint64_t, Framebuffer> targets_;
};

}  // namespace render::detail
