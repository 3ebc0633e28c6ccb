/*
 * Fills the viewport with a vertical three-colour gradient, drawn as one triangle whose corners
 * come from the vertex index instead of a buffer. Init has to succeed before the first Draw, which
 * uses the program, uniform locations and vertex array stored there.
 */
#include "sky_pass.hpp"

#include "gl_state.hpp"

namespace render::detail {
namespace {

// A triangle covering the viewport, made from the vertex index.
constexpr const char* kSkyVertex = R"(
out float vHeight;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vHeight = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
})";

// The horizon colour sits at mid-height: t = 0.25 gives an even mix of bottom and horizon, t =
// 0.75 an even mix of horizon and top.
constexpr const char* kSkyFragment = R"(
in float vHeight;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
out vec4 outColor;
void main() {
    float t = clamp(vHeight, 0.0, 1.0);
    vec3 c = t < 0.5 ? mix(uBottom, uHorizon, t * 2.0) : mix(uHorizon, uTop, t * 2.0 - 1.0);
    outColor = vec4(c, 1.0);
})";

}  // namespace

bool SkyPass::Init(std::string* error) {
    program_ = BuildProgram(kSkyVertex, kSkyFragment, error);
    if (program_.id == 0) return false;
    top_ = glGetUniformLocation(program_.id, "uTop");
    horizon_ = glGetUniformLocation(program_.id, "uHorizon");
    bottom_ = glGetUniformLocation(program_.id, "uBottom");
    // A core profile refuses to draw without a bound vertex array, even when no attribute is read.
    empty_ = GlVertexArray::Make();
    return true;
}

void SkyPass::Draw(const SceneView& v, bool behindDepth) {
    SkyState(behindDepth);
    glUseProgram(program_.id);
    glUniform3f(top_, v.skyTop.r, v.skyTop.g, v.skyTop.b);
    glUniform3f(horizon_, v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b);
    glUniform3f(bottom_, v.skyBottom.r, v.skyBottom.g, v.skyBottom.b);
    glBindVertexArray(empty_.id);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EndSky();
    ++stats_.drawCalls;
}

}  // namespace render::detail
