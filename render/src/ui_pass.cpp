/*
 * Draws the collected UI items in their order, gathering triangles in one vertex list for as long
 * as texture and clip stay the same. Draw sets up the GL state, then passes each item through Clip
 * and DrawItem; these pick a texture with Use or UseWhite and append vertices, and Flush sends the
 * list out. The vertices waiting in the list belong to the current batch texture and clip, so
 * either may change only after a Flush or while the list is empty.
 */
#include "ui_pass.hpp"

#include <algorithm>
#include <cmath>

#include "gl_state.hpp"

namespace render::detail {
namespace {

// Maps pixels to clip space with y upwards: on a screen 800 wide, x = 200 becomes 200 / 800 * 2 -
// 1 = -0.5.
constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
})";

}  // namespace

bool UiPass::Init(std::string* error) {
    program_ = BuildProgram(kUiVertex, kTextureTimesColourFragment, error);
    if (program_.id == 0) return false;
    screen_ = glGetUniformLocation(program_.id, "uScreen");
    texture_ = glGetUniformLocation(program_.id, "uTexture");
    // Position, texture coordinate and colour, in the order of Vertex's floats and of the shader's
    // locations 0, 1 and 2; all three must change together.
    vertices_.Init({2, 2, 4});
    return true;
}

void UiPass::Flush() {
    if (batch_.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    vertices_.Fill(batch_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    ++stats_.drawCalls;
    batch_.clear();
}

// Call this before appending vertices: what is already waiting is drawn with the old texture
// first.
void UiPass::Use(GLuint texture) {
    if (texture != batchTexture_) Flush();
    batchTexture_ = texture;
}

// Plain colour from the batch's text page when it has one (or may take one), so shapes and texts share a
// draw; else from the white texture.
bool UiPass::UseWhite() {
    if (texts_.IsPage(batchTexture_)) return true;
    // With nothing waiting, the batch can move to a text page without a draw. The result tells the
    // caller which coordinates to use: true means the page's white spot, false the white texture,
    // where any coordinate will do.
    if (batch_.empty() && texts_.NewestPage() != 0) {
        batchTexture_ = texts_.NewestPage();
        return true;
    }
    Use(textures_.White());
    return false;
}

void UiPass::Quad(const engine::Rect& r, float u0, float v0, float u1, float v1, const engine::Color& c) {
    const Vertex a{r.xMin(), r.yMin(), u0, v0, c.r, c.g, c.b, c.a};
    const Vertex b{r.xMax(), r.yMin(), u1, v0, c.r, c.g, c.b, c.a};
    const Vertex d{r.xMax(), r.yMax(), u1, v1, c.r, c.g, c.b, c.a};
    const Vertex e{r.xMin(), r.yMax(), u0, v1, c.r, c.g, c.b, c.a};
    batch_.insert(batch_.end(), {a, b, d, a, d, e});
}

void UiPass::DrawText(const engine::Text& text, float alpha) {
    for (const engine::TextPiece& piece : text.ScreenLayout()) {
        if (piece.text.empty() || piece.screenFontSize <= 0.0f) continue;
        const int px = FontLibrary::PixelSize(piece.screenFontSize);
        CachedText* t = texts_.Find(piece.text, px, piece.style.bold, piece.style.italic);
        if (t == nullptr) continue;
        // The text is rasterised at a whole pixel size and scaled to the wanted one: 13.3 drawn
        // from a 14 pixel picture gives 0.95, so 100 pixels of width become 95.
        const float s = piece.screenFontSize / static_cast<float>(px);
        const float w = static_cast<float>(t->width) * s;
        const float h = static_cast<float>(t->height) * s;
        // Pieces of a line share its bottom; each sits on it with its own line gap below.
        const float gap = std::max(0.0f, texts_.Fonts().LineHeight(piece.screenFontSize) - h);
        const engine::Rect r{std::round(piece.screenRect.x), std::round(piece.screenRect.y + gap), w, h};
        engine::Color c = piece.color;
        c.a *= alpha;
        Use(t->texture);
        Quad(r, t->u0, t->v0, t->u1, t->v1, c);
    }
}

void UiPass::DrawImage(const engine::Image& image, const engine::UiDrawItem& item, const engine::Color& colour) {
    CachedTexture* t =
        image.texture != engine::kNoTexture ? textures_.Texture(image.texture) : textures_.Sprite(image.sprite);
    // UseWhite runs only when there is no picture, since it may change the batch's texture.
    const bool onPage = t == nullptr && UseWhite();
    if (t != nullptr) Use(t->tex.id);
    const auto shape = image.ScreenShape();
    if (shape.size() < 3) return;
    engine::Rect frame = item.rect;
    if (image.preserveAspect && t != nullptr && t->height > 0)
        frame = engine::FitAspect(item.rect, static_cast<float>(t->width) / static_cast<float>(t->height));
    auto vertex = [&](const engine::Vector2& p) {
        if (onPage)
            return Vertex{p.x, p.y, TextCache::WhiteU(), TextCache::WhiteU(), colour.r, colour.g, colour.b, colour.a};
        // Coordinates follow the point's place in the frame, so a partly filled shape shows part
        // of the picture instead of squeezing it: with x = 100 and width 200, a point at 150 gets
        // u = 0.25.
        const float u = frame.width != 0.0f ? (p.x - frame.x) / frame.width : 0.0f;
        const float v = frame.height != 0.0f ? (p.y - frame.y) / frame.height : 0.0f;
        return Vertex{p.x, p.y, u, v, colour.r, colour.g, colour.b, colour.a};
    };
    // A fan around the first point: four points give two triangles, six vertices.
    for (std::size_t i = 1; i + 1 < shape.size(); ++i)
        batch_.insert(batch_.end(), {vertex(shape[0]), vertex(shape[i]), vertex(shape[i + 1])});
}

// A change of clip ends the batch.
void UiPass::Clip(const engine::UiDrawItem& item) {
    // Two unclipped items match whatever their clip rectangles hold.
    if (item.clipped == clipped_ && (!item.clipped || item.clip == clip_)) return;
    Flush();
    clipped_ = item.clipped;
    clip_ = item.clip;
    if (clipped_) ClipTo(clip_.xMin(), clip_.yMin(), clip_.xMax(), clip_.yMax());
    else NoClip();
}

void UiPass::DrawItem(const engine::UiDrawItem& item) {
    engine::Graphic* g = item.graphic;
    engine::Color colour = g->DrawColor();
    // Only images use this colour; DrawText applies the item's alpha to each piece's own colour.
    colour.a *= item.alpha;
    if (auto* text = dynamic_cast<engine::Text*>(g)) {
        DrawText(*text, item.alpha);
    } else if (auto* raw = dynamic_cast<engine::RawImage*>(g)) {
        CachedTexture* t = textures_.Texture(raw->texture);
        if (t != nullptr) Use(t->tex.id);
        const engine::Rect& uv = raw->uvRect;
        if (t == nullptr && UseWhite())
            Quad(item.rect, TextCache::WhiteU(), TextCache::WhiteU(), TextCache::WhiteU(), TextCache::WhiteU(), colour);
        else Quad(item.rect, uv.xMin(), uv.yMin(), uv.xMax(), uv.yMax(), colour);
    } else if (auto* image = dynamic_cast<engine::Image*>(g)) {
        DrawImage(*image, item, colour);
    }
}

void UiPass::Draw(engine::Application& app, int width, int height) {
    const auto& items = app.Service<engine::UiSystem>().Collect();
    BeginUi(width, height);
    glUseProgram(program_.id);
    glUniform2f(screen_, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(texture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vertices_.vao.id);
    // The last Draw ended with a Flush, so no vertices wait and the texture can be set directly.
    batchTexture_ = textures_.White();
    clipped_ = false;
    clip_ = {};
    for (const engine::UiDrawItem& item : items) {
        if (item.graphic == nullptr) continue;
        Clip(item);
        ++stats_.uiItems;
        DrawItem(item);
    }
    Flush();
    NoClip();
    glBindVertexArray(0);
}

}  // namespace render::detail
