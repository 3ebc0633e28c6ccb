/*
 * Stores RGB images, three bytes per pixel and row by row, and hands them out by id. Successful
 * writes raise version_, so a change can be noticed without comparing pixels. The registry holds
 * each texture through its own unique_ptr, so a pointer from Get survives the adding of others and
 * ends with Release.
 */
#include "engine/ui_texture.hpp"

#include <algorithm>

namespace engine {

// Negative sizes become 0. The buffer is sized from the clamped members, so these must be declared
// before pixels_.
Texture2D::Texture2D(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3u, 0) {}

Rgb24 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // With width 4, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3u;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void Texture2D::SetPixel(int x, int y, Rgb24 colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3u;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
    ++version_;
}

// Replaces size and content together; on a mismatch it returns false and changes nothing.
bool Texture2D::SetPixels(int width, int height, std::vector<std::uint8_t> rgb) {
    if (width < 0 || height < 0) return false;
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u) return false;
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgb);
    ++version_;
    return true;
}

TextureRegistry::TextureRegistry(Application& /*app*/) {}

TextureId TextureRegistry::Create(int width, int height) { return Add(Texture2D(width, height)); }

TextureId TextureRegistry::Add(Texture2D texture) {
    // Ids only count up, so a released id is not handed out again.
    const TextureId id = next_++;
    textures_.emplace(id, std::make_unique<Texture2D>(std::move(texture)));
    return id;
}

Texture2D* TextureRegistry::Get(TextureId id) {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second.get();
}

const Texture2D* TextureRegistry::Get(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureRegistry::Release(TextureId id) { textures_.erase(id); }

}  // namespace engine
