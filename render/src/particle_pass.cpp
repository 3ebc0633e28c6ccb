/*
 * Turns one camera's particles into world-space triangles on the CPU, then draws them with one
 * call for each run of particles that share a texture. Draw has Build refill the vertex and run
 * lists, which keep their storage between calls, uploads all the vertices at once and walks the
 * runs. Init has to succeed first, since Draw uses its program, uniform locations and vertex
 * layout.
 */
#include "particle_pass.hpp"

#include "gl_state.hpp"

namespace render::detail {
namespace {

constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = aColor;
})";

}  // namespace

bool ParticlePass::Init(std::string* error) {
    // The effect's texture (white without one: plain squares) times the particle's colour.
    program_ = BuildProgram(kParticleVertex, kTextureTimesColourFragment, error);
    if (program_.id == 0) return false;
    viewProj_ = glGetUniformLocation(program_.id, "uViewProj");
    texture_ = glGetUniformLocation(program_.id, "uTexture");
    // Floats per attribute at locations 0, 1 and 2; together they are the nine floats of Vertex.
    vertices_.Init({3, 2, 4});
    return true;
}

// Quads facing the camera: spanned by its right and up axes; a run for each change of texture.
void ParticlePass::Build(const SceneView& v, const CameraDraw& cam, const Mat4& viewMat) {
    // The matrix is column-major, so 0, 4, 8 is its first row: the camera's right axis in world
    // space.
    const engine::Vector3 right{viewMat[0], viewMat[4], viewMat[8]};
    const engine::Vector3 up{viewMat[1], viewMat[5], viewMat[9]};
    quads_.clear();
    runs_.clear();
    for (const ParticleDraw& p : v.particles) {
        if (!DrawsLayer(cam.layerMask, p.layer)) continue;
        // Only neighbours share a run, which keeps the blending order: textures A, A, B, A give
        // runs starting at vertices 0, 12 and 18.
        if (runs_.empty() || runs_.back().first != p.texture) runs_.emplace_back(p.texture, quads_.size());
        const float s = p.size * 0.5f;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const engine::Vector3 q = p.position + right * (c[0] * s) + up * (c[1] * s);
            quads_.push_back(
                {q.x, q.y, q.z, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f, p.color.r, p.color.g, p.color.b, p.color.a});
        }
    }
}

void ParticlePass::Draw(const SceneView& v, const CameraDraw& cam, const Mat4& viewMat, const Mat4& viewProj) {
    if (v.particles.empty()) return;
    Build(v, cam, viewMat);
    BeginParticles();
    glUseProgram(program_.id);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, viewProj.data());
    glUniform1i(texture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vertices_.vao.id);
    vertices_.Fill(quads_);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const std::size_t first = runs_[r].second;
        const std::size_t end = r + 1 < runs_.size() ? runs_[r + 1].second : quads_.size();
        const GLuint texture = textures_.Find(runs_[r].first);
        glBindTexture(GL_TEXTURE_2D, texture != 0 ? texture : textures_.White());
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
        ++stats_.drawCalls;
    }
    EndParticles();
    // Counted per camera: a particle that two cameras draw counts twice.
    stats_.particles += quads_.size() / 6;
}

}  // namespace render::detail
