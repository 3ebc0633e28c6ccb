/*
 * Copies the drawn scene into the bound framebuffer with one viewport-covering triangle, smoothing
 * pixels where luma steps sharply. Init must succeed before Draw, which relies on the program,
 * uniform locations and empty vertex array it leaves. For a horizontal edge with luma 1 on one
 * side and 0 on the other, dir is (-2, 0), reduce 0.0625 and scale 16; the clamp cuts -32 to -8
 * texels, so the two taps land about 1.33 texels either side.
 */
#include "anti_alias_pass.hpp"

namespace render::detail {
namespace {

// A triangle covering the viewport, made from the vertex index.
constexpr const char* kVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
})";

// The brightness of the four diagonal neighbours gives the edge's direction; two taps along it blend the
// pixel across the step (the two further out of the full method cost more than they smooth here).
constexpr const char* kFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 outColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 centre = textureLod(uScene, vUv, 0.0).rgb;
    ivec2 size = textureSize(uScene, 0);
    ivec2 at = clamp(ivec2(vUv * vec2(size)), ivec2(1), size - 2);
    float lNW = Luma(texelFetch(uScene, at + ivec2(-1, -1), 0).rgb);
    float lNE = Luma(texelFetch(uScene, at + ivec2(1, -1), 0).rgb);
    float lSW = Luma(texelFetch(uScene, at + ivec2(-1, 1), 0).rgb);
    float lSE = Luma(texelFetch(uScene, at + ivec2(1, 1), 0).rgb);
    float lM = Luma(centre);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.0312, lMax * 0.125)) {
        outColor = vec4(centre, 1.0);
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    outColor = vec4(0.5 * (textureLod(uScene, vUv + dir * (1.0 / 3.0 - 0.5), 0.0).rgb +
                           textureLod(uScene, vUv + dir * (2.0 / 3.0 - 0.5), 0.0).rgb),
                    1.0);
})";

}  // namespace

bool AntiAliasPass::Init(std::string* error) {
    program_ = BuildProgram(kVertex, kFragment, error);
    if (program_.id == 0) return false;
    scene_ = glGetUniformLocation(program_.id, "uScene");
    texel_ = glGetUniformLocation(program_.id, "uTexel");
    // A core-profile context draws nothing without a bound vertex array, even when the shader
    // reads no attributes.
    empty_ = GlVertexArray::Make();
    return true;
}

void AntiAliasPass::Draw(GLuint sceneTexture, int sceneWidth, int sceneHeight) {
    // State left by earlier drawing could mix, reject or crop the triangle. It is not restored
    // here, so later drawing must set its own.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(program_.id);
    glUniform1i(scene_, 0);
    // One texel of the scene, not of the frame, because the blend distance is counted in scene
    // texels.
    glUniform2f(texel_, 1.0f / static_cast<float>(sceneWidth), 1.0f / static_cast<float>(sceneHeight));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTexture);
    glBindVertexArray(empty_.id);
    // Indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3).
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    ++stats_.drawCalls;
}

}  // namespace render::detail
