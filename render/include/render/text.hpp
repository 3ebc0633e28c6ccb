#pragma once
// Fonts through SDL2_ttf (DejaVu Sans in its four faces) and the text measurer the window installs in
// place of the headless estimate. Sizes are pixels: fonts open at 72 dpi, where points are pixels.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/ui_text.hpp"

typedef struct _TTF_Font TTF_Font;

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

    // The face at a whole pixel size (clamped to 1..512), opened on first use.
    TTF_Font* Font(int pixelSize, bool bold, bool italic);
    static int PixelSize(float size);

    // Cached: the layout asks for the same words again and again.
    float Width(std::string_view utf8, float size, bool bold, bool italic);
    float LineHeight(float size);
    float Ascent(float size);

private:
    FontLibrary() = default;
    std::string paths_[4];  // regular, bold, italic, bold italic
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts_;
    std::map<std::tuple<std::string, int, bool, bool>, int, std::less<>> widths_;
    bool ttfStarted_ = false;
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
