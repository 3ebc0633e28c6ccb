// The browser build's fonts: stb_truetype, glyph by glyph into the run's texels. Metrics follow
// FreeType's at 72 dpi (the em is the pixel size; advances rounded to whole pixels, as hinting does).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "render/text.hpp"

namespace render {
namespace {

constexpr const char* kDefaultFontDir = "/fonts";
// On reaching this many entries the width cache is emptied whole, which bounds its memory without
// tracking use.
constexpr std::size_t kWidthCacheLimit = 8192;

// The next code point of UTF-8 text; broken bytes read as U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The cast keeps bytes above 0x7f positive where char is signed; the shifts and comparisons
    // below depend on it.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    // The lead byte's high bits tell how many continuation bytes follow. For 0xC3 0xA9, extra is
    // 1, the mask 0x1f leaves 3, and (3 << 6) | 0x29 gives 0xE9. A stray continuation byte gets
    // -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
    if (extra < 0) return 0xfffd;
    char32_t cp = extra == 0 ? lead : lead & (0x3f >> extra);
    for (; extra > 0; --extra) {
        // The offending byte is not consumed, so decoding resumes there and a valid character
        // after a truncated sequence is kept.
        if (i >= text.size() || (byte(i) & 0xc0) != 0x80) return 0xfffd;
        cp = (cp << 6) | (byte(i++) & 0x3f);
    }
    return cp;
}

// One font file and its parsed tables. stb_truetype does not copy the file, so info points into
// data, and data must stay alive and unmoved while info is used.
struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units

    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A missing or unreadable file leaves data empty, and the test order keeps stb_truetype
        // from parsing nothing.
        if (data.empty() || stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)) == 0)
            return false;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
        return true;
    }
    // Pixels per font unit: with 2048 units to the em and px = 16 it is 1/128.
    float Scale(int px) const { return stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(px)); }
    int Ascent(int px) const { return static_cast<int>(std::ceil(static_cast<float>(ascent) * Scale(px))); }
    // The font's descent is negative below the baseline, hence the sign change; rounding up keeps
    // a partly covered last row.
    int Descent(int px) const { return static_cast<int>(std::ceil(static_cast<float>(-descent) * Scale(px))); }
    int LineSkip(int px) const {
        // Rounded once on the sum, so it can be smaller than separately rounded parts added
        // together.
        return static_cast<int>(std::ceil(static_cast<float>(ascent - descent + lineGap) * Scale(px)));
    }
    // Pen positions of each glyph, whole pixels; the run's width is the last entry.
    std::vector<int> Pens(std::string_view utf8, int px, std::vector<int>* glyphs) const {
        const float scale = Scale(px);
        std::vector<int> pens;
        int pen = 0;
        int previous = 0;
        for (std::size_t i = 0; i < utf8.size();) {
            const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(NextCodePoint(utf8, i)));
            // Kerning shifts the pen before the glyph's position is stored. It is skipped for the
            // first glyph and after glyph 0, which stands for a character missing from the font.
            if (previous != 0)
                pen += static_cast<int>(
                    std::lround(static_cast<float>(stbtt_GetGlyphKernAdvance(&info, previous, glyph)) * scale));
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
            pens.push_back(pen);
            if (glyphs) glyphs->push_back(glyph);
            // Each advance is rounded by itself, so errors do not carry over: 1139 units at 1/128
            // is 8.9 and moves the pen 9 pixels.
            pen += static_cast<int>(std::lround(static_cast<float>(advance) * scale));
            previous = glyph;
        }
        // This makes pens one longer than the glyph list, and never empty: an empty text yields
        // just 0, so callers can take back() freely.
        pens.push_back(pen);
        return pens;
    }
};

}  // namespace

struct FontLibrary::Faces {
    Face faces[4];  // regular, bold, italic, bold italic
    const Face& Get(bool bold, bool italic) const { return faces[(bold ? 1 : 0) + (italic ? 2 : 0)]; }
};

FontLibrary::FontLibrary() : faces_(std::make_unique<Faces>()) {}
FontLibrary::~FontLibrary() = default;

std::shared_ptr<FontLibrary> FontLibrary::Open(std::string folder, std::string* error) {
    // An explicit folder wins, then a non-empty environment variable, then the built-in default.
    if (folder.empty()) {
        const char* env = std::getenv("HUSHVALE_FONT_DIR");
        folder = env != nullptr && *env != '\0' ? env : kDefaultFontDir;
    }
    std::shared_ptr<FontLibrary> lib(new FontLibrary());
    const char* names[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                            "DejaVuSans-BoldOblique.ttf"};
    const std::string regular = folder + "/" + names[0];
    // Only the regular face is required, and it must load before the loop below, which copies it
    // for each style that fails to load.
    if (!lib->faces_->faces[0].Load(regular)) {
        if (error) *error = "cannot open the font " + regular;
        return nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        lib->paths_[i] = folder + "/" + names[i];
        if (i > 0 && !lib->faces_->faces[i].Load(lib->paths_[i])) {
            lib->faces_->faces[i] = lib->faces_->faces[0];  // the regular face stands in
            // The copied info still points at the regular face's bytes; this directs it to the
            // copy's own.
            lib->faces_->faces[i].info.data = lib->faces_->faces[i].data.data();
        }
    }
    return lib;
}

// Lays the glyphs out with Pens, merges their coverage into one buffer with the top row first,
// then expands that to RGBA. Width and height are set before the failure return, so they mean
// nothing when the result is false.
bool FontLibrary::Rasterise(const std::string& utf8, int px, bool bold, bool italic, int& width, int& height,
                            std::vector<std::uint8_t>& rgba) {
    const Face& face = faces_->Get(bold, italic);
    std::vector<int> glyphs;
    const std::vector<int> pens = face.Pens(utf8, px, &glyphs);
    const int ascent = face.Ascent(px);
    // At least one texel wide, so an empty text still gives a valid image.
    width = std::max(1, pens.back());
    height = ascent + face.Descent(px);
    if (height <= 0) return false;
    std::vector<unsigned char> coverage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const float scale = face.Scale(px);
    std::vector<unsigned char> glyphTexels;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&face.info, glyphs[g], scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A space has an empty box; its advance is already in the pens, so nothing is lost by
        // skipping it.
        if (gw <= 0 || gh <= 0) continue;
        glyphTexels.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
        stbtt_MakeGlyphBitmap(&face.info, glyphTexels.data(), gw, gh, gw, scale, scale, glyphs[g]);
        // Overlapping glyphs (kerning, italics) keep the stronger coverage.
        for (int row = 0; row < gh; ++row) {
            // y0 counts down from the baseline and is negative above it: with ascent 15 and y0 =
            // -12 the glyph starts at row 3. Parts reaching outside the run are clipped here and
            // below.
            const int y = ascent + y0 + row;
            if (y < 0 || y >= height) continue;
            for (int col = 0; col < gw; ++col) {
                const int x = pens[g] + x0 + col;
                if (x < 0 || x >= width) continue;
                unsigned char& texel = coverage[static_cast<std::size_t>(y * width + x)];
                texel = std::max(texel, glyphTexels[static_cast<std::size_t>(row * gw + col)]);
            }
        }
    }
    rgba.resize(coverage.size() * 4u);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        // Colour is white even where coverage is 0, so filtering at glyph edges does not darken
        // them; alpha alone carries the shape.
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = coverage[i];
    }
    return true;
}

// Measures at the whole pixel size and scales the result back: if 13.5 maps to 14 pixels, a run 70
// wide reports 67.5. The cache holds the unscaled width, so sizes sharing a pixel size share an
// entry.
float FontLibrary::Width(std::string_view utf8, float size, bool bold, bool italic) {
    if (utf8.empty()) return 0.0f;
    const int px = PixelSize(size);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    auto key = std::make_tuple(std::string(utf8), px, bold, italic);
    if (auto it = widths_.find(key); it != widths_.end()) return static_cast<float>(it->second) * scale;
    const int w = faces_->Get(bold, italic).Pens(utf8, px, nullptr).back();
    if (widths_.size() >= kWidthCacheLimit) widths_.clear();
    widths_.emplace(std::move(key), w);
    return static_cast<float>(w) * scale;
}

// Taken from the regular face whatever the style, so bold or italic runs do not change the line
// spacing.
float FontLibrary::LineHeight(float size) {
    const int px = PixelSize(size);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    return static_cast<float>(faces_->Get(false, false).LineSkip(px)) * scale;
}

float FontLibrary::Ascent(float size) {
    const int px = PixelSize(size);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    return static_cast<float>(faces_->Get(false, false).Ascent(px)) * scale;
}

}  // namespace render
