#pragma once
// The OpenGL renderer: every camera of the scene in its viewport (sky gradient, lit meshes
// with depth, camera-facing particle quads; offscreen cameras into framebuffer objects that can be
// read back), then the UI tree on top in canvas order.
//
// Needs a current context of the build's OpenGL version (the window's platform makes one) for its whole life.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/application.hpp"
#include "engine/ui_texture.hpp"
#include "render/scene_view.hpp"
#include "render/text.hpp"

namespace render {

struct FrameStats {
    std::size_t cameras = 0;
    std::size_t meshes = 0;
    std::size_t particles = 0;
    std::size_t uiItems = 0;
    std::size_t drawCalls = 0;
    int sceneWidth = 0;  // what the 3D pass drew at
    int sceneHeight = 0;
};

class Renderer {
public:
    // Null, with the reason, when the context lacks what the renderer needs or a shader fails.
    static std::unique_ptr<Renderer> Create(std::shared_ptr<FontLibrary> fonts, std::string* error = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // What the 3D pass draws; by default the engine scene's cameras, meshes and particles.
    void SetSceneSource(SceneSource source);
    // A picture for Image.sprite names (images without one draw in their plain colour).
    void SetSprite(const std::string& name, engine::Texture2D image);

    // Draws one frame into the default framebuffer of width × height pixels. A scene size other than the
    // frame's draws the screen's cameras into an offscreen framebuffer of that size, scaled to fill the
    // frame; the UI is always drawn at the frame's size. 0 × 0: the frame's size.
    void DrawFrame(engine::Application& app, int width, int height, int sceneWidth = 0, int sceneHeight = 0);
    // The default framebuffer's pixels as drawn so far (call before the buffers are swapped).
    engine::Texture2D ReadPixels(int width, int height) const;
    const FrameStats& LastFrame() const;
    // What the camera drawing into the render target `key` drew last; false when none has.
    bool ReadTarget(std::uint64_t key, engine::Texture2D& into) const;

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
