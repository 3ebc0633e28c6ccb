#pragma once
// Render targets: off-screen pictures that cameras draw into, and reading them back into RGB 24-bit
// textures.
//
// Reading goes through a RenderTargetReader. A windowed front end installs one that reads the GPU's
// picture; without one (headless), or when it cannot, a target reads as what a renderer last stored
// into it (StoreContents), else as its clear colour. Pixels are rows bottom first, like Texture2D.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/math.hpp"
#include "engine/ui_texture.hpp"

namespace engine {

class Application;

class RenderTexture {
public:
    // Sizes below 1 count as 1.
    RenderTexture(int width, int height, int depthBits = 24);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int DepthBits() const { return depthBits_; }
    // Unique in the process, never reused: a front end's key for its framebuffer.
    std::uint64_t Id() const { return id_; }

    // What reads back before anything was drawn; opaque black by default.
    Color ClearColor() const { return clear_; }
    void SetClearColor(const Color& c) { clear_ = c; }

    // A renderer's copy of what it last drew here. Ignored (false) unless it is Width() × Height().
    bool StoreContents(const Texture2D& picture);
    const Texture2D* Contents() const { return contents_ ? &*contents_ : nullptr; }
    void ClearContents() { contents_.reset(); }

private:
    int width_;
    int height_;
    int depthBits_;
    std::uint64_t id_;
    Color clear_ = Color::black();
    std::optional<Texture2D> contents_;
};

// The front end's way of reading what the GPU drew. False: it could not, use the stored contents.
class RenderTargetReader {
public:
    virtual ~RenderTargetReader() = default;
    virtual bool Read(const RenderTexture& target, Texture2D& into) = 0;
};

// Service of the application: Application::Service<RenderTargets>().
class RenderTargets {
public:
    explicit RenderTargets(Application& app);
    static RenderTargets& Current();

    void SetReader(std::shared_ptr<RenderTargetReader> reader) { reader_ = std::move(reader); }
    const std::shared_ptr<RenderTargetReader>& Reader() const { return reader_; }

    // The target that ReadPixels reads from; null is the screen, which cannot be read here.
    const std::shared_ptr<RenderTexture>& Active() const { return active_; }
    void SetActive(std::shared_ptr<RenderTexture> target) { active_ = std::move(target); }

    // The whole picture of a target, Width() × Height().
    Texture2D Read(const RenderTexture& target);

private:
    std::shared_ptr<RenderTargetReader> reader_;
    std::shared_ptr<RenderTexture> active_;
};

// Copies the rectangle (x, y, width, height) of the active target into `into` at (destX, destY).
// The part outside either picture is skipped; false when no target is active.
bool ReadPixels(Texture2D& into, int x, int y, int width, int height, int destX, int destY);

// A new RGB 24-bit texture of the target's size holding its picture, added to the application's
// TextureRegistry. The active target is restored afterwards.
TextureId CopyToTexture(const std::shared_ptr<RenderTexture>& target);

}  // namespace engine
