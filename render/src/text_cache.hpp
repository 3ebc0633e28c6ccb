#pragma once
// Runs of text rasterised by the fonts into GL textures, kept while they are drawn: the layout asks for
// the same strings frame after frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "gl_util.hpp"
#include "render/text.hpp"

namespace render::detail {

struct CachedText {
    GlTexture tex;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

class TextCache {
public:
    explicit TextCache(std::shared_ptr<FontLibrary> fonts) : fonts_(std::move(fonts)) {}

    void BeginFrame(std::uint64_t frame) { frame_ = frame; }
    void EndFrame() { EraseUnused(texts_, frame_); }

    // White text on clear, rows bottom first; null when there is no font or the text cannot be drawn.
    CachedText* Find(const std::string& text, int pixelSize, bool bold, bool italic);
    FontLibrary& Fonts() { return *fonts_; }

private:
    std::shared_ptr<FontLibrary> fonts_;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, bool, bool>, CachedText> texts_;
};

}  // namespace render::detail
