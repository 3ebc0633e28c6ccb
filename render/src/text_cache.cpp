#include "text_cache.hpp"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <vector>

namespace render::detail {

CachedText* TextCache::Find(const std::string& text, int px, bool bold, bool italic) {
    auto key = std::make_tuple(text, px, bold, italic);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastFrame = frame_;
        return &it->second;
    }
    TTF_Font* font = fonts_ ? fonts_->Font(px, bold, italic) : nullptr;
    if (font == nullptr) return nullptr;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) return nullptr;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(rendered);
    if (surface == nullptr) return nullptr;
    // Rows bottom first, like every texture here.
    const int w = surface->w, h = surface->h;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    SDL_LockSurface(surface);
    for (int row = 0; row < h; ++row) {
        const auto* src = static_cast<const std::uint8_t*>(surface->pixels) + row * surface->pitch;
        std::copy(src, src + w * 4, rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w * 4));
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    CachedText c;
    c.tex = MakeTexture(w, h, GL_RGBA, rgba.data());
    c.width = w;
    c.height = h;
    c.lastFrame = frame_;
    return &texts_.emplace(std::move(key), std::move(c)).first->second;
}

}  // namespace render::detail
