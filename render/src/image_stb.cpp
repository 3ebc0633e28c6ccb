// PNG files through stb_image (the browser build, which has no libpng).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "render/image.hpp"

namespace render {

bool WritePng(const std::string& path, const engine::Texture2D& image, std::string* error) {
    if (image.Width() <= 0 || image.Height() <= 0) {
        if (error) *error = "empty image";
        return false;
    }
    // A negative row stride from the last row writes our bottom-first rows top first.
    const int stride = image.Width() * 3;
    const auto* last = image.Pixels().data() + static_cast<std::ptrdiff_t>(stride) * (image.Height() - 1);
    if (stbi_write_png(path.c_str(), image.Width(), image.Height(), 3, last, -stride) == 0) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<engine::Texture2D> ReadPng(const std::string& path, std::string* error) {
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load(1);
    unsigned char* texels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (texels == nullptr) {
        if (error) *error = stbi_failure_reason();
        return std::nullopt;
    }
    std::vector<std::uint8_t> rgb(texels, texels + static_cast<std::ptrdiff_t>(w) * h * 3);
    stbi_image_free(texels);
    engine::Texture2D out;
    out.SetPixels(w, h, std::move(rgb));
    return out;
}

}  // namespace render
