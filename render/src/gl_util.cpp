/*
 * Builds shader programs, vertex layouts and textures, and reads pixels back. Finished objects are
 * handed out in GlName owners, while the intermediate shaders are deleted by hand on each path.
 * The functions work through the context's current bindings: MakeTexture leaves its texture bound,
 * and ReadRgb reads whichever framebuffer is bound for reading.
 */
#include "gl_util.hpp"

#include <algorithm>
#include <vector>

#include "gl_version.hpp"

namespace render::detail {
namespace {

// Returns 0 on failure, with the shader already deleted; otherwise the caller must delete the
// shader.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
    GLuint shader = glCreateShader(kind);
    // The source's own first line break ends the version line.
    const char* parts[2] = {kGlVersion.glsl, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The extra byte keeps the text terminated even when the driver reports a log length of 0.
        std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        if (error) *error = std::string("shader does not compile: ") + log.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram BuildProgram(const char* vertex, const char* fragment, std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (vs == 0) return {};
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    // The vertex shader is a bare name without an owner, so it has to be freed here.
    if (fs == 0) {
        glDeleteShader(vs);
        return {};
    }
    GlProgram program = GlProgram::Make();
    glAttachShader(program.id, vs);
    glAttachShader(program.id, fs);
    glLinkProgram(program.id);
    // GL only marks attached shaders for deletion; they go when the program does, so nothing has
    // to be freed after linking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        GLint length = 0;
        glGetProgramiv(program.id, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program.id, length, nullptr, log.data());
        if (error) *error = std::string("shaders do not link: ") + log.data();
        // The local program's destructor deletes the GL program that failed to link.
        return {};
    }
    return program;
}

// The stride is in bytes but the offset in floats: offset 6 becomes byte 24. The vertex array
// remembers the buffer bound at this call, so bind both first.
void FloatAttribute(GLuint location, GLint size, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
}

// Sizes {2, 2, 4} give a stride of 8 floats, or 32 bytes, with locations 0, 1 and 2 at bytes 0, 8
// and 16. The shader's locations must follow the same order. Fill can replace the buffer's data
// later without setting the attributes again.
void StreamedVertices::Init(std::initializer_list<GLint> sizes) {
    vao = GlVertexArray::Make();
    vbo = GlBuffer::Make();
    glBindVertexArray(vao.id);
    glBindBuffer(GL_ARRAY_BUFFER, vbo.id);
    GLint stride = 0;
    for (GLint size : sizes) stride += size;
    GLuint location = 0;
    std::size_t offset = 0;
    for (GLint size : sizes) {
        FloatAttribute(location++, size, static_cast<GLsizei>(stride * static_cast<GLint>(sizeof(float))), offset);
        offset += static_cast<std::size_t>(size);
    }
    glBindVertexArray(0);
}

GlTexture MakeTexture(int width, int height, GLenum format, const void* pixels) {
    GlTexture tex = GlTexture::Make();
    glBindTexture(GL_TEXTURE_2D, tex.id);
    // Rows are tightly packed: five RGB texels take 15 bytes, and GL's default alignment of 4
    // would step 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // OpenGL ES takes texels only in their own format: RGB ones stay RGB (drawn alike, alpha is 1).
    const GLint stored = format == GL_RGB ? GL_RGB8 : GL_RGBA8;
#else
    const GLint stored = GL_RGBA8;
#endif
    // Null pixels reserve the storage without filling it, as Framebuffer::Prepare needs for its
    // colour texture.
    glTexImage2D(GL_TEXTURE_2D, 0, stored, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // GL's default minifying filter expects mipmaps; with only level 0 here, the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return tex;
}

std::vector<std::uint8_t> ReadRgb(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u);
    // Without this, rows whose length is not a multiple of 4 would be padded and overrun the
    // tightly sized vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // WebGL reads colour framebuffers as RGBA only.
    std::vector<std::uint8_t> rgba(rgb.size() / 3u * 4u);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) std::copy_n(&rgba[j], 3, &rgb[i]);
#else
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
#endif
    return rgb;
}

}  // namespace render::detail
