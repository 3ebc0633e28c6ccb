/*
 * Turns render targets into pixels that ordinary code can hold. RenderTargets::Read yields a
 * picture of a whole target, ReadPixels copies a rectangle of the active target into an existing
 * texture, and CopyToTexture briefly makes a target active so that ReadPixels can fill a new
 * texture for the registry. The active target is shared state in the RenderTargets service, so
 * ReadPixels depends on what was last set there.
 */
#include "engine/render_target.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/application.hpp"

namespace engine {
namespace {

std::atomic<std::uint64_t> g_nextTargetId{1};

std::uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    // Rounds to nearest instead of truncating: 0.5 gives 127.5, which becomes 128.
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : width_(std::max(1, width)), height_(std::max(1, height)), depthBits_(depthBits), id_(g_nextTargetId++) {}

// A picture of another size is refused and the earlier contents stay as they were.
bool RenderTexture::StoreContents(const Texture2D& picture) {
    if (picture.Width() != width_ || picture.Height() != height_) return false;
    contents_ = picture;
    return true;
}

RenderTargets::RenderTargets(Application& /*app*/) {}

RenderTargets& RenderTargets::Current() { return Application::Current().Service<RenderTargets>(); }

// Tries the reader first, then the stored contents, and last a flat fill with the clear colour. A
// reader that fails or changes the picture's size is passed over.
Texture2D RenderTargets::Read(const RenderTexture& target) {
    Texture2D picture(target.Width(), target.Height());
    if (reader_ && reader_->Read(target, picture) && picture.Width() == target.Width() &&
        picture.Height() == target.Height())
        return picture;
    if (const Texture2D* stored = target.Contents()) return *stored;
    const Color c = target.ClearColor();
    const Rgb24 px{ToByte(c.r), ToByte(c.g), ToByte(c.b)};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(target.Width()) * static_cast<std::size_t>(target.Height()) *
                                  3u);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = px.r;
        rgb[i + 1] = px.g;
        rgb[i + 2] = px.b;
    }
    picture.SetPixels(target.Width(), target.Height(), std::move(rgb));
    return picture;
}

bool ReadPixels(Texture2D& into, int x, int y, int width, int height, int destX, int destY) {
    auto& targets = RenderTargets::Current();
    const auto& active = targets.Active();
    if (!active) return false;
    const Texture2D source = targets.Read(*active);
    // The columns both pictures have, then whole row spans at once: a photo is read in one frame.
    const int first = std::max({0, -x, -destX});
    // With x = -2, width = 5, destX = 0, a source 4 wide and a destination 10 wide, first is 2 and
    // last is 5, so source columns 0 to 2 land in columns 2 to 4.
    const int last = std::min({width, source.Width() - x, into.Width() - destX});
    std::vector<std::uint8_t> out = into.Pixels();
    // Without this test a negative width would wrap to a huge span in the cast to size_t.
    if (first < last) {
        const auto& in = source.Pixels();
        const auto span = static_cast<std::size_t>(last - first) * 3u;
        for (int row = 0; row < height; ++row) {
            const int sy = y + row, dy = destY + row;
            // Rows are clipped one at a time, and destination pixels outside the overlap keep
            // their old values.
            if (sy < 0 || sy >= source.Height() || dy < 0 || dy >= into.Height()) continue;
            const auto from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.Width()) +
                               static_cast<std::size_t>(x + first)) *
                              3u;
            const auto to = (static_cast<std::size_t>(dy) * static_cast<std::size_t>(into.Width()) +
                             static_cast<std::size_t>(destX + first)) *
                            3u;
            std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(from), span,
                        out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    into.SetPixels(into.Width(), into.Height(), std::move(out));
    return true;
}

TextureId CopyToTexture(const std::shared_ptr<RenderTexture>& target) {
    if (!target) return kNoTexture;
    auto& targets = RenderTargets::Current();
    const auto previous = targets.Active();
    // ReadPixels takes its source from the active target, so this must come before it; the
    // previous one is put back afterwards.
    targets.SetActive(target);
    Texture2D texture(target->Width(), target->Height());
    ReadPixels(texture, 0, 0, target->Width(), target->Height(), 0, 0);
    targets.SetActive(previous);
    return Application::Current().Service<TextureRegistry>().Add(std::move(texture));
}

}  // namespace engine
