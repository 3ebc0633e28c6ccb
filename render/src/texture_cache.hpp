#pragma once
// Pictures as GL textures for every pass: the engine's textures (uploaded again when they change, let
// go when not drawn for a while), the named sprites, and plain white for "no picture".
#include <cstdint>
#include <map>
#include <string>

#include "engine/application.hpp"
#include "engine/ui_texture.hpp"
#include "gl_util.hpp"

namespace render::detail {

struct CachedTexture {
    GlTexture tex;
    std::uint64_t version = 0;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
};

class TextureCache {
public:
    void Init();
    // Lookups in between read the application's textures and mark what they find as drawn this frame.
    void BeginFrame(engine::Application& app, std::uint64_t frame);
    void EndFrame();

    // Null when the application has no picture under that id.
    CachedTexture* Texture(engine::TextureId id);
    // The GL texture of an engine texture; 0 for none (kNoTexture, or one not there).
    GLuint Find(engine::TextureId id);
    // Null when no sprite has that name.
    CachedTexture* Sprite(const std::string& name);
    void SetSprite(const std::string& name, engine::Texture2D image);
    GLuint White() const { return white_.id; }

private:
    engine::Application* app_ = nullptr;  // while a frame is drawn
    std::uint64_t frame_ = 0;
    GlTexture white_;
    std::map<engine::TextureId, CachedTexture> textures_;
    std::map<std::string, CachedTexture> sprites_;
    std::map<std::string, engine::Texture2D> spriteImages_;
};

}  // namespace render::detail
