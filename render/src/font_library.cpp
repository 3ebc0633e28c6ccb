// What the two rasterisers behind FontLibrary (SDL2_ttf on the desktop, stb_truetype in the browser)
// share: the whole pixel sizes fonts open at, and the measurer the layout asks.
#include <algorithm>
#include <cmath>

#include "render/text.hpp"

namespace render {

int FontLibrary::PixelSize(float size) {
    if (!(size > 0.0f)) return 1;
    return std::clamp(static_cast<int>(std::lround(size)), 1, 512);
}

float TtfTextMeasurer::Width(std::string_view utf8, float fontSize, bool bold, bool italic) const {
    return fonts_->Width(utf8, fontSize, bold, italic);
}

float TtfTextMeasurer::LineHeight(float fontSize) const { return fonts_->LineHeight(fontSize); }

}  // namespace render
