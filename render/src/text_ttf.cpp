// The desktop's fonts: SDL2_ttf over FreeType.
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "render/text.hpp"

namespace render {
namespace {

constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";
constexpr std::size_t kWidthCacheLimit = 8192;

}  // namespace

// Owns the opened fonts, one for each combination of pixel size and style. They have to be closed
// before TTF_Quit, which the destructor's order ensures.
struct FontLibrary::Faces {
    ~Faces() {
        for (auto& [key, font] : fonts)
            if (font != nullptr) TTF_CloseFont(font);
        fonts.clear();
        if (ttfStarted) TTF_Quit();  // counted: balances the TTF_Init of Open
    }
    // The face at a whole pixel size, opened on first use.
    TTF_Font* Font(const std::string (&paths)[4], int pixelSize, bool bold, bool italic) {
        const auto key = std::make_tuple(pixelSize, bold, italic);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        // Bold adds 1 and italic 2, matching the order of the names in Open: bold italic is index
        // 3.
        const std::string& path = paths[(bold ? 1 : 0) + (italic ? 2 : 0)];
        TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
        if (font != nullptr) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        // A null result is stored too, so a font that failed to open is not tried again on every
        // call.
        fonts.emplace(key, font);
        return font;
    }
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts;
    bool ttfStarted = false;
};

FontLibrary::FontLibrary() : faces_(std::make_unique<Faces>()) {}
FontLibrary::~FontLibrary() = default;

std::shared_ptr<FontLibrary> FontLibrary::Open(std::string folder, std::string* error) {
    if (folder.empty()) {
        const char* env = std::getenv("HUSHVALE_FONT_DIR");
        folder = env != nullptr && *env != '\0' ? env : kDefaultFontDir;
    }
    std::shared_ptr<FontLibrary> lib(new FontLibrary());
    // Counted by SDL_ttf: every library starts it once and quits it once.
    if (TTF_Init() != 0) {
        if (error) *error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    lib->faces_->ttfStarted = true;
    const char* names[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                            "DejaVuSans-BoldOblique.ttf"};
    const std::string regular = folder + "/" + names[0];
    for (int i = 0; i < 4; ++i) {
        const std::string path = folder + "/" + names[i];
        // A style whose file is absent uses the regular file's path, so its text still draws, in
        // the regular shapes.
        lib->paths_[i] = std::filesystem::exists(path) ? path : regular;
    }
    // Opening one font at 16 pixels shows early whether the regular file is usable. Other sizes
    // and styles open on first use, so the methods below still handle a null font.
    if (lib->faces_->Font(lib->paths_, 16, false, false) == nullptr) {
        if (error) *error = "cannot open the font " + regular + ": " + TTF_GetError();
        return nullptr;
    }
    return lib;
}

// Renders white text through SDL_ttf and copies it into tightly packed RGBA, top row first. The
// outputs are written only after each step that can fail has succeeded, and both surfaces are
// freed on the way.
bool FontLibrary::Rasterise(const std::string& utf8, int px, bool bold, bool italic, int& width, int& height,
                            std::vector<std::uint8_t>& rgba) {
    TTF_Font* font = faces_->Font(paths_, px, bold, italic);
    if (font == nullptr) return false;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) return false;
    // The format is named by its packed 32-bit value; on a little-endian machine its bytes lie in
    // memory as R, G, B, A, the order GL_RGBA uploads expect.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(rendered);
    if (surface == nullptr) return false;
    width = surface->w;
    height = surface->h;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    SDL_LockSurface(surface);
    for (int row = 0; row < height; ++row) {
        // Rows are copied one at a time because pitch may include padding beyond width * 4 bytes.
        const auto* src = static_cast<const std::uint8_t*>(surface->pixels) + row * surface->pitch;
        std::copy(src, src + width * 4, rgba.begin() + static_cast<std::ptrdiff_t>(row * width * 4));
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return true;
}

float FontLibrary::Width(std::string_view utf8, float size, bool bold, bool italic) {
    if (utf8.empty()) return 0.0f;
    const int px = PixelSize(size);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    // The key's string also serves the measuring call below: SDL_ttf needs a terminated string,
    // which a string_view does not promise.
    auto key = std::make_tuple(std::string(utf8), px, bold, italic);
    if (auto it = widths_.find(key); it != widths_.end()) return static_cast<float>(it->second) * scale;
    int w = 0;
    int h = 0;
    TTF_Font* font = faces_->Font(paths_, px, bold, italic);
    // A missing font or failed measurement counts as width 0, and that 0 is cached like any other
    // width.
    if (font == nullptr || TTF_SizeUTF8(font, std::get<0>(key).c_str(), &w, &h) != 0) w = 0;
    if (widths_.size() >= kWidthCacheLimit) widths_.clear();
    widths_.emplace(std::move(key), w);
    return static_cast<float>(w) * scale;
}

float FontLibrary::LineHeight(float size) {
    const int px = PixelSize(size);
    TTF_Font* font = faces_->Font(paths_, px, false, false);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    // The fallback works from the requested size directly and needs no scaling: size 10 gives a
    // line height of 12.
    return font == nullptr ? 1.2f * size : static_cast<float>(TTF_FontLineSkip(font)) * scale;
}

float FontLibrary::Ascent(float size) {
    const int px = PixelSize(size);
    TTF_Font* font = faces_->Font(paths_, px, false, false);
    const float scale = size > 0.0f ? size / static_cast<float>(px) : 0.0f;
    // Without a font the whole size counts as ascent, so the baseline still falls within the 1.2 ×
    // size line that LineHeight then reports.
    return font == nullptr ? size : static_cast<float>(TTF_FontAscent(font)) * scale;
}

}  // namespace render
