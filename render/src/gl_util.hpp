#pragma once
// Small OpenGL helpers shared by the renderer's passes: owners of GL names, shader programs, textures.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "gl.hpp"

namespace render::detail {

// Owns one GL name and deletes it when it goes; Kind says how names of its sort are made and freed.
template <class Kind>
class GlName {
public:
    GlName() = default;
    explicit GlName(GLuint adopted) : id(adopted) {}
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    GlName(GlName&& o) noexcept : id(o.id) { o.id = 0; }
    GlName& operator=(GlName&& o) noexcept {
        if (this != &o) {
            Reset();
            id = o.id;
            o.id = 0;
        }
        return *this;
    }
    ~GlName() { Reset(); }

    static GlName Make() { return GlName(Kind::Make()); }
    void Reset() {
        if (id != 0) Kind::Free(id);
        id = 0;
    }

    GLuint id = 0;
};

// Names made and freed n at a time (glGen*/glDelete*); programs come one by one.
template <auto& Generate, auto& Delete>
struct GeneratedKind {
    static GLuint Make() {
        GLuint id = 0;
        Generate(1, &id);
        return id;
    }
    static void Free(GLuint id) { Delete(1, &id); }
};
struct ProgramKind {
    static GLuint Make() { return glCreateProgram(); }
    static void Free(GLuint id) { glDeleteProgram(id); }
};

using GlTexture = GlName<GeneratedKind<glGenTextures, glDeleteTextures>>;
using GlBuffer = GlName<GeneratedKind<glGenBuffers, glDeleteBuffers>>;
using GlVertexArray = GlName<GeneratedKind<glGenVertexArrays, glDeleteVertexArrays>>;
using GlFramebuffer = GlName<GeneratedKind<glGenFramebuffers, glDeleteFramebuffers>>;
using GlRenderbuffer = GlName<GeneratedKind<glGenRenderbuffers, glDeleteRenderbuffers>>;
using GlProgram = GlName<ProgramKind>;

// Compiles and links a vertex and fragment shader written without their version line (the build's GL
// version gives it), each starting with a line break; an empty program, with the log in *error, on failure.
GlProgram BuildProgram(const char* vertex, const char* fragment, std::string* error);

// A vertex array over one buffer of float vertices written again for every draw: the UI's and the
// particles'. Attribute i has sizes[i] floats, packed in order.
struct StreamedVertices {
    GlVertexArray vao;
    GlBuffer vbo;

    void Init(std::initializer_list<GLint> sizes);
    template <class Vertex>
    void Fill(const std::vector<Vertex>& vertices) const {
        glBindBuffer(GL_ARRAY_BUFFER, vbo.id);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STREAM_DRAW);
    }
};

// The fragment shader of the UI and the particles: the texture (white for none) times the vertex colour.
inline constexpr const char* kTextureTimesColourFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv) * vColor; })";

// Float attribute `location` of the bound vertex array: `size` floats at `offset` floats into a vertex
// of `stride` bytes of the bound array buffer.
void FloatAttribute(GLuint location, GLint size, GLsizei stride, std::size_t offset);

// An RGBA8 texture from rows bottom first, linear filtering, clamped edges.
GlTexture MakeTexture(int width, int height, GLenum format, const void* pixels);

// The bound read framebuffer's pixels as RGB rows, bottom first.
std::vector<std::uint8_t> ReadRgb(int width, int height);

// Pictures, strings and framebuffers not drawn for this many frames are let go.
inline constexpr std::uint64_t kKeepFrames = 300;

// Drops the entries of a map of cached GL objects whose lastFrame is older than kKeepFrames.
template <class Map>
void EraseUnused(Map& cache, std::uint64_t frame) {
    for (auto it = cache.begin(); it != cache.end();)
        it = frame - it->second.lastFrame > kKeepFrames ? cache.erase(it) : std::next(it);
}

}  // namespace render::detail
