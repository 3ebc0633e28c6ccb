#pragma once
// The one OpenGL version the renderer, its shaders, the console and the platform's context agree on.
// An OpenGL ES 3.00 build would change this alone (and the platform's context attributes follow it).
namespace render::detail {

struct GlVersion {
    int major;
    int minor;
    bool es;           // OpenGL ES rather than a desktop core profile
    const char* glsl;  // the shaders' first line
    const char* name;  // for messages
};

inline constexpr GlVersion kGlVersion{3, 3, false, "#version 330 core", "OpenGL 3.3 core"};

}  // namespace render::detail
