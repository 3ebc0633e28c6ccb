#pragma once
// The one OpenGL version the renderer, its shaders, the console and the platform's context agree on.
// The browser build is OpenGL ES 3.00 (WebGL2): the same shaders under a prefix that sets the version
// and the precisions the desktop's core profile implies.
namespace render::detail {

struct GlVersion {
    int major;
    int minor;
    bool es;           // OpenGL ES rather than a desktop core profile
    const char* glsl;  // the shaders' first lines
    const char* name;  // for messages
};

#ifdef __EMSCRIPTEN__
inline constexpr GlVersion kGlVersion{
    3, 0, true, "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n",
    "OpenGL ES 3.0"};
#else
inline constexpr GlVersion kGlVersion{3, 3, false, "#version 330 core", "OpenGL 3.3 core"};
#endif

}  // namespace render::detail
