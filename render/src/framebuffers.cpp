/*
 * Keeps offscreen framebuffers by target key: For makes or reuses one and stamps it with the
 * current frame, while Find only looks one up. BeginFrame has to come before For, because
 * EndFrame's eviction compares that stamp with the frame number.
 */
#include "framebuffers.hpp"

#include "engine/log.hpp"

namespace render::detail {

void Framebuffer::Release() {
    fbo.Reset();
    depth.Reset();
    colour.Reset();
    width = 0;
    height = 0;
}

bool Framebuffer::Prepare(int w, int h) {
    // A non-zero fbo means an earlier Prepare ended complete, since a failed one releases
    // everything. A 640×480 target asked for again at 640×480 stops here and keeps its contents.
    if (fbo.id != 0 && width == w && height == h) return true;
    Release();
    width = w;
    height = h;
    colour = MakeTexture(w, h, GL_RGBA, nullptr);
    depth = GlRenderbuffer::Make();
    glBindRenderbuffer(GL_RENDERBUFFER, depth.id);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    fbo = GlFramebuffer::Make();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) Release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

Framebuffer* FramebufferCache::For(const RenderTargetDraw& t) {
    if (t.width <= 0 || t.height <= 0 || t.width > kMaxTargetSide || t.height > kMaxTargetSide) return nullptr;
    // A new key gets an empty entry here, which the failure path erases again. Map entries do not
    // move, so pointers returned earlier survive the adding of other targets.
    Framebuffer& target = targets_[t.key];
    if (!target.Prepare(t.width, t.height)) {
        engine::Log::Error("A render target's framebuffer is incomplete; the camera draws nothing.");
        targets_.erase(t.key);
        return nullptr;
    }
    target.lastFrame = frame_;
    return &target;
}

const Framebuffer* FramebufferCache::Find(std::uint64_t key) const {
    auto it = targets_.find(key);
    return it == targets_.end() || it->second.fbo.id == 0 ? nullptr : &it->second;
}

}  // namespace render::detail
