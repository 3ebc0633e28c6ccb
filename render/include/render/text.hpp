#pragma once
// Fonts (DejaVu Sans in its four faces) and the text measurer the window installs in place of the
// headless estimate. Sizes are pixels: fonts open at 72 dpi, where points are pixels. The desktop
// rasterises through SDL2_ttf, the browser build through stb_truetype; no type of either shows here.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/ui_text.hpp"

namespace render {

class FontLibrary {
public:
    // Opens the faces from a folder holding DejaVuSans.ttf (and its Bold, Oblique and BoldOblique
    // siblings, which fall back to the regular face when missing). Null, with the reason, when the
    // regular face cannot be opened. The folder defaults to $HUSHVALE_FONT_DIR, else Debian's.
    static std::shared_ptr<FontLibrary> Open(std::string folder = {}, std::string* error = nullptr);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // A whole pixel size (clamped to 1..512); each face opens at a size on first use.
    static int PixelSize(float size);
    // White text on clear at a pixel size: width × height RGBA texels, rows top first. False when there
    // is no face or the text cannot be drawn.
    bool Rasterise(const std::string& utf8, int pixelSize, bool bold, bool italic, int& width, int& height,
                   std::vector<std::uint8_t>& rgba);

    // Cached: the layout asks for the same words again and again.
    float Width(std::string_view utf8, float size, bool bold, bool italic);
    float LineHeight(float size);
    float Ascent(float size);

private:
    struct Faces;  // the build's rasteriser and its open faces
    FontLibrary();
    std::string paths_[4];  // regular, bold, italic, bold italic
    std::unique_ptr<Faces> faces_;
    std::map<std::tuple<std::string, int, bool, bool>, int, std::less<>> widths_;
};

class TtfTextMeasurer final : public engine::TextMeasurer {
public:
    explicit TtfTextMeasurer(std::shared_ptr<FontLibrary> fonts) : fonts_(std::move(fonts)) {}
    float Width(std::string_view utf8, float fontSize, bool bold, bool italic) const override;
    float LineHeight(float fontSize) const override;

private:
    std::shared_ptr<FontLibrary> fonts_;
};

}  // namespace render
