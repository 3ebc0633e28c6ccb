#pragma once
// PNG files of RGB images (screenshots, reference pictures) and a picture comparison for tests.
// Images are engine textures: RGB 24-bit rows, bottom row first; files store the top row first.
#include <optional>
#include <string>

#include "engine/ui_texture.hpp"

namespace render {

// False, with the reason in *error, when the file cannot be written.
bool WritePng(const std::string& path, const engine::Texture2D& image, std::string* error = nullptr);
// Any PNG, converted to RGB (alpha dropped over black). Nothing, with the reason, on failure.
std::optional<engine::Texture2D> ReadPng(const std::string& path, std::string* error = nullptr);

struct ImageDifference {
    bool sameSize = false;
    double meanAbsolute = 0.0;       // mean of |a - b| over every channel, 0..255
    int maxAbsolute = 0;             // the largest channel difference
    double fractionDifferent = 0.0;  // pixels with a channel differing by more than the threshold
};
// Compares two pictures; pixels count as different when a channel differs by more than threshold.
ImageDifference Compare(const engine::Texture2D& a, const engine::Texture2D& b, int threshold);
std::string Describe(const ImageDifference& d);

}  // namespace render
