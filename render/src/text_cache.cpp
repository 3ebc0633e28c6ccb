/*
 * Turns strings into textured rectangles and reuses them across frames. Find looks up the text and
 * style, and on a miss rasterises, flips and frames the run, then asks Place for room on a page.
 * Each run on a page is counted in that page's live, which EndFrame lowers as stale runs go and
 * reads to decide which pages can be dropped or refilled. BeginFrame must set the frame number
 * first, since ages are measured against it.
 */
#include "text_cache.hpp"

#include <algorithm>
#include <vector>

namespace render::detail {

void TextCache::EndFrame() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // The subtraction is unsigned, so frame numbers must not go backwards: an older number
        // would wrap to a huge age and drop the run.
        if (frame_ - it->second.lastFrame <= kKeepFrames) {
            ++it;
            continue;
        }
        if (TextPage* page = it->second.page) --page->live;
        it = texts_.erase(it);
    }
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->live > 0) {
            ++it;
        } else if (std::next(it) != pages_.end()) {
            it = pages_.erase(it);
        } else {
            // The cursor restarts to the right of the white corner, which therefore survives the
            // reuse.
            it->shelfX = kWhiteSide;
            it->shelfY = 0;
            it->shelfHeight = kWhiteSide;
            ++it;
        }
    }
}

bool TextCache::IsPage(GLuint texture) const {
    return texture != 0 &&
           std::any_of(pages_.begin(), pages_.end(), [&](const TextPage& p) { return p.tex.id == texture; });
}

TextPage* TextCache::Place(int w, int h, int& x, int& y) {
    // The height limit leaves room for the corner: a run 1024 wide cannot sit beside it, so it
    // starts a shelf at y = 4 and has 1020 rows left.
    if (w > kPageSide || h > kPageSide - kWhiteSide) return nullptr;
    auto fits = [&](TextPage& p) {
        if (p.shelfX + w > kPageSide) {  // the next shelf
            p.shelfY += p.shelfHeight;
            p.shelfX = 0;
            p.shelfHeight = 0;
        }
        if (p.shelfY + h > kPageSide) return false;
        x = p.shelfX;
        y = p.shelfY;
        p.shelfX += w;
        p.shelfHeight = std::max(p.shelfHeight, h);
        return true;
    };
    if (!pages_.empty() && fits(pages_.back())) return &pages_.back();
    TextPage page;
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(kPageSide) * kPageSide * 4u, 0);
    page.tex = MakeTexture(kPageSide, kPageSide, GL_RGBA, clear.data());
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kWhiteSide) * kWhiteSide * 4u, 255);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWhiteSide, kWhiteSide, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    page.shelfX = kWhiteSide;
    page.shelfHeight = kWhiteSide;
    // A list keeps its elements in place as it grows, so the page pointers held by cached runs
    // stay valid.
    pages_.push_back(std::move(page));
    return fits(pages_.back()) ? &pages_.back() : nullptr;
}

CachedText* TextCache::Find(const std::string& text, int px, bool bold, bool italic) {
    auto key = std::make_tuple(text, px, bold, italic);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastFrame = frame_;
        return &it->second;
    }
    int w = 0, h = 0;
    std::vector<std::uint8_t> top;
    if (!fonts_ || !fonts_->Rasterise(text, px, bold, italic, w, h, top)) return nullptr;
    // Rows bottom first, like every texture here.
    std::vector<std::uint8_t> rgba(top.size());
    for (int row = 0; row < h; ++row) {
        const auto src = top.begin() + static_cast<std::ptrdiff_t>(row * w * 4);
        std::copy(src, src + w * 4, rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w * 4));
    }
    CachedText c;
    c.width = w;
    c.height = h;
    c.lastFrame = frame_;
    int x = 0, y = 0;
    c.page = w > 0 && h > 0 ? Place(w + 2, h + 2, x, y) : nullptr;
    if (c.page == nullptr) {
        c.own = MakeTexture(w, h, GL_RGBA, rgba.data());
        c.texture = c.own.id;
    } else {
        // The run inside a frame of its edge texels.
        const int fw = w + 2, fh = h + 2;
        std::vector<std::uint8_t> framed(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 4u);
        for (int row = 0; row < fh; ++row) {
            // Clamping repeats the border texels: for h = 3, framed rows 0 to 4 read source rows
            // 0, 0, 1, 2, 2.
            const int sr = std::clamp(row - 1, 0, h - 1);
            for (int col = 0; col < fw; ++col) {
                const int sc = std::clamp(col - 1, 0, w - 1);
                std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>((sr * w + sc) * 4), 4,
                            framed.begin() + static_cast<std::ptrdiff_t>((row * fw + col) * 4));
            }
        }
        glBindTexture(GL_TEXTURE_2D, c.page->tex.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, framed.data());
        ++c.page->live;
        c.texture = c.page->tex.id;
        const float side = static_cast<float>(kPageSide);
        // The coordinates skip the frame: a run 10 wide placed at x = 4 spans 5/1024 to 15/1024.
        c.u0 = static_cast<float>(x + 1) / side;
        c.v0 = static_cast<float>(y + 1) / side;
        c.u1 = static_cast<float>(x + 1 + w) / side;
        c.v1 = static_cast<float>(y + 1 + h) / side;
    }
    return &texts_.emplace(std::move(key), std::move(c)).first->second;
}

}  // namespace render::detail
