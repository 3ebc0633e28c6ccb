#pragma once
// The UI tree on top of the frame in canvas order: images (plain, sprite, texture, filled shapes), raw
// images and texts, batched into one draw for each run of the same texture and clip (texts and plain
// shapes share the text cache's pages).
#include <string>
#include <vector>

#include "engine/application.hpp"
#include "engine/ui.hpp"
#include "gl_util.hpp"
#include "render/renderer.hpp"
#include "text_cache.hpp"
#include "texture_cache.hpp"

namespace render::detail {

class UiPass {
public:
    UiPass(TextureCache& textures, TextCache& texts, FrameStats& stats)
        : textures_(textures), texts_(texts), stats_(stats) {}
    bool Init(std::string* error);
    void Draw(engine::Application& app, int width, int height);

    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };

private:
    void Clip(const engine::UiDrawItem& item);
    void DrawItem(const engine::UiDrawItem& item);
    void DrawText(const engine::Text& text, float alpha);
    void DrawImage(const engine::Image& image, const engine::UiDrawItem& item, const engine::Color& colour);
    void Flush();
    void Use(GLuint texture);
    bool UseWhite();
    void Quad(const engine::Rect& r, float u0, float v0, float u1, float v1, const engine::Color& c);

    TextureCache& textures_;
    TextCache& texts_;
    FrameStats& stats_;
    GlProgram program_;
    GLint screen_ = -1, texture_ = -1;
    StreamedVertices vertices_;
    std::vector<Vertex> batch_;
    GLuint batchTexture_ = 0;
    bool clipped_ = false;
    engine::Rect clip_;
};

}  // namespace render::detail
