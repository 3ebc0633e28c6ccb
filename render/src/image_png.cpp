// PNG files through libpng (the desktop build).
#include <png.h>

#include "render/image.hpp"

namespace render {

// Returns false for an empty picture or a failed write, with the reason in *error unless that is
// null.
bool WritePng(const std::string& path, const engine::Texture2D& image, std::string* error) {
    if (image.Width() <= 0 || image.Height() <= 0) {
        if (error) *error = "empty image";
        return false;
    }
    // libpng's simplified API expects a zeroed struct with its version set before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width());
    png.height = static_cast<png_uint_32>(image.Height());
    png.format = PNG_FORMAT_RGB;
    // A negative row stride writes the rows bottom-up: our bottom row first becomes the file's last row.
    const auto stride = static_cast<png_int_32>(image.Width() * 3);
    // For a width of 4 the stride passed is -12. libpng still takes the start of the buffer, not
    // the last row, and finds the rows itself.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.Pixels().data(), -stride, nullptr) == 0) {
        if (error) *error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

std::optional<engine::Texture2D> ReadPng(const std::string& path, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        if (error) *error = png.message;
        return std::nullopt;
    }
    // Set after the header is read, which fills in the file's own format; the finishing call then
    // converts to three bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    const int w = static_cast<int>(png.width);
    const int h = static_cast<int>(png.height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3u);
    // RGB output has no alpha, so transparent pixels are blended onto this black.
    png_color black{0, 0, 0};
    // The negative stride stores the file's top row last, giving the bottom-first order WritePng
    // expects, so a picture read and written again stays upright.
    if (png_image_finish_read(&png, &black, rgb.data(), -static_cast<png_int_32>(w * 3), nullptr) == 0) {
        if (error) *error = png.message;
        png_image_free(&png);
        return std::nullopt;
    }
    engine::Texture2D out;
    out.SetPixels(w, h, std::move(rgb));
    return out;
}

}  // namespace render
