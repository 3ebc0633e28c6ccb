#pragma once
// Textures: RGB 24-bit pixel images (the stream photo read back from a render target, pictures shown
// by raw images) kept in a per-application registry and named by id.
//
// Pixels are rows of width × 3 bytes (red, green, blue), bottom row first, matching the y-up screen.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace engine {

class Application;

using TextureId = std::uint32_t;
inline constexpr TextureId kNoTexture = 0;

struct Rgb24 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(const Rgb24&, const Rgb24&) = default;
};

class Texture2D {
public:
    Texture2D() = default;
    Texture2D(int width, int height);  // black; negative sizes count as 0

    int Width() const { return width_; }
    int Height() const { return height_; }
    float Aspect() const { return height_ > 0 ? static_cast<float>(width_) / static_cast<float>(height_) : 0.0f; }

    // Outside the image: reads black, writes are ignored.
    Rgb24 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Rgb24 colour);
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Replaces the image; false (and nothing changed) when the bytes do not make width × height × 3.
    bool SetPixels(int width, int height, std::vector<std::uint8_t> rgb);

    // Bumped by every change, so a front end knows when to upload the image again.
    std::uint64_t Version() const { return version_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 0;
};

// Service of the application: Application::Service<TextureRegistry>().
class TextureRegistry {
public:
    explicit TextureRegistry(Application& app);

    TextureId Create(int width, int height);
    TextureId Add(Texture2D texture);
    // Null for kNoTexture and for released ids; ids are never reused.
    Texture2D* Get(TextureId id);
    const Texture2D* Get(TextureId id) const;
    void Release(TextureId id);
    std::size_t Count() const { return textures_.size(); }

private:
    std::map<TextureId, std::unique_ptr<Texture2D>> textures_;
    TextureId next_ = 1;
};

}  // namespace engine
