#pragma once
// Small OpenGL helpers shared by the renderer's passes.
#include <epoxy/gl.h>

#include <string>

namespace render::detail {

// Compiles and links a vertex and fragment shader; 0, with the log in *error, on failure.
GLuint BuildProgram(const char* vertex, const char* fragment, std::string* error);

// Owns one GL name; deletes it with the given function.
struct GlTexture {
    GLuint id = 0;
    GlTexture() = default;
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    GlTexture(GlTexture&& o) noexcept : id(o.id) { o.id = 0; }
    GlTexture& operator=(GlTexture&& o) noexcept {
        if (this != &o) {
            Reset();
            id = o.id;
            o.id = 0;
        }
        return *this;
    }
    ~GlTexture() { Reset(); }
    void Reset() {
        if (id != 0) glDeleteTextures(1, &id);
        id = 0;
    }
};

// An RGBA8 texture from rows bottom first, linear filtering, clamped edges.
GLuint MakeTexture(int width, int height, GLenum format, const void* pixels);

}  // namespace render::detail
