#pragma once
// The build's OpenGL entry points: libepoxy's loader on the desktop, the browser's WebGL2 as OpenGL ES 3.0.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
