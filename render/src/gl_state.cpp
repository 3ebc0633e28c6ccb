/*
 * Sets the GL state of each stage of a frame: clearing, a camera's rectangle, sky, meshes,
 * particles, then UI. GL state is global and outlives each call, so a Begin sets what its stage
 * depends on and the matching End undoes only part of it, such as culling or the depth mask.
 */
#include "gl_state.hpp"

#include <algorithm>
#include <cmath>

namespace render::detail {

void ClearFramebuffer(GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    // glClear obeys the scissor and the depth mask: a scissor left on would clear only part of the
    // buffer, a mask left off would keep the old depth.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void BeginCamera(int x, int y, int width, int height, bool clearDepth) {
    glViewport(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    // The viewport does not limit glClear; the scissor keeps this depth clear and a later
    // ClearColour inside the camera's rectangle.
    glScissor(x, y, width, height);
    glDepthMask(GL_TRUE);
    if (clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
}

void ClearColour(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void EndCamera() {
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
}

void BlendOver() {
    glEnable(GL_BLEND);
    // Alpha has its own source factor: 0.5 drawn over 0.5 gives 0.5 + 0.5 × 0.5 = 0.75, where
    // GL_SRC_ALPHA would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void NoBlending() { glDisable(GL_BLEND); }

void SkyState(bool behindDepth) {
    glDisable(GL_BLEND);
    if (!behindDepth) {
        // With the depth test off GL writes no depth either, so the mask can stay as it is.
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    // Sky at depth 1.0 equals the cleared depth; GL_LESS would reject it.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
}

void EndSky() { glDepthMask(GL_TRUE); }

void BeginMeshes() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
}

void EndMeshes() { glDisable(GL_CULL_FACE); }

void BeginParticles() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    BlendOver();
    glDepthMask(GL_FALSE);
}

void EndParticles() { glDepthMask(GL_TRUE); }

void BeginUi(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    BlendOver();
}

void ClipTo(float x0, float y0, float x1, float y1) {
    glEnable(GL_SCISSOR_TEST);
    // Rounds outwards: x from 10.4 to 20.2 gives left 10 and width 21 - 10 = 11. A reversed
    // rectangle gets size 0, as GL rejects a negative one and would keep the previous scissor.
    const float left = std::floor(x0), bottom = std::floor(y0);
    glScissor(static_cast<GLint>(left), static_cast<GLint>(bottom),
              std::max(0, static_cast<GLint>(std::ceil(x1) - left)),
              std::max(0, static_cast<GLint>(std::ceil(y1) - bottom)));
}

void NoClip() { glDisable(GL_SCISSOR_TEST); }

}  // namespace render::detail
