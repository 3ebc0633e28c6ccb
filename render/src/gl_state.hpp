#pragma once
// The fixed-function state each part of a frame draws with, set in one place so the passes agree on it.
#include "gl.hpp"

namespace render::detail {

// A framebuffer bound as the whole drawing area, cleared to opaque black with its depth at the far plane.
void ClearFramebuffer(GLuint framebuffer, int width, int height);
// One camera's rectangle of the bound framebuffer: drawing stays inside it; its depth is cleared when asked.
void BeginCamera(int x, int y, int width, int height, bool clearDepth);
void ClearColour(float r, float g, float b);
void EndCamera();

// See-through colour over what is behind it; the alpha channel gathers coverage.
void BlendOver();
void NoBlending();

// The sky behind everything, no blending: with no depth test, or only where the depth is still the far
// plane's (the sky lies on it and writes no depth).
void SkyState(bool behindDepth);
void EndSky();
// Lit meshes: depth tested, their backs culled (front faces wind counter-clockwise).
void BeginMeshes();
void EndMeshes();
// Particles blend over the meshes and are hidden by them (depth tested as the meshes are), but hide
// nothing themselves.
void BeginParticles();
void EndParticles();
// The UI on top of the frame: drawn in order, blended, no depth.
void BeginUi(int width, int height);
// Clips the UI to a rectangle of whole pixels covering (x0, y0)..(x1, y1); NoClip lifts it.
void ClipTo(float x0, float y0, float x1, float y1);
void NoClip();

}  // namespace render::detail
