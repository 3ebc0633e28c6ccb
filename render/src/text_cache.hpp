#pragma once
// Runs of text rasterised by the fonts into GL textures, kept while they are drawn: the layout asks for
// the same strings frame after frame. They share large pages, each run framed by a copy of its edge
// texels (so filtering at its edges reads what a clamped texture of its own would) and each page with a
// white corner, so the UI's texts and plain shapes draw from one texture; a run too large for a page gets
// a texture of its own.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "gl_util.hpp"
#include "render/text.hpp"

namespace render::detail {

struct TextPage;

struct CachedText {
    GLuint texture = 0;    // its page's, or its own
    float u0 = 0, v0 = 0;  // where it lies in the texture
    float u1 = 1, v1 = 1;
    int width = 0;  // in texels
    int height = 0;
    std::uint64_t lastFrame = 0;
    GlTexture own;             // too large for a page
    TextPage* page = nullptr;  // else the page holding it
};

// Runs packed in shelves: rows of the height of their first run, filled left to right.
struct TextPage {
    GlTexture tex;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    int live = 0;  // runs on the page
};

class TextCache {
public:
    explicit TextCache(std::shared_ptr<FontLibrary> fonts) : fonts_(std::move(fonts)) {}

    // The side of a page, in texels; the white corner's texels are [0, kWhiteSide) on both axes.
    static constexpr int kPageSide = 1024;
    static constexpr int kWhiteSide = 4;

    void BeginFrame(std::uint64_t frame) { frame_ = frame; }
    // Runs not drawn for a while go; a page left empty is packed afresh (or let go, but for the newest).
    void EndFrame();

    // White text on clear, rows bottom first; null when there is no font or the text cannot be drawn.
    CachedText* Find(const std::string& text, int pixelSize, bool bold, bool italic);
    FontLibrary& Fonts() { return *fonts_; }

    // Whether the texture is a page; a page's white corner, for shapes drawn in plain colour.
    bool IsPage(GLuint texture) const;
    static float WhiteU() { return 0.5f * kWhiteSide / kPageSide; }
    // The newest page's texture; 0 before any text.
    GLuint NewestPage() const { return pages_.empty() ? 0 : pages_.back().tex.id; }

private:
    // Room for w × h texels (their frame included), on the newest page or a new one.
    TextPage* Place(int w, int h, int& x, int& y);

    std::shared_ptr<FontLibrary> fonts_;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, bool, bool>, CachedText> texts_;
    std::list<TextPage> pages_;
};

}  // namespace render::detail
