/*
 * Turns engine pictures and named sprites into GL textures the first time a pass asks for them,
 * and reuses them afterwards. Engine textures can be looked up only between BeginFrame and
 * EndFrame, while the application pointer is set; sprites and white work at other times too, white
 * once Init has run. The pointers handed out lead into the maps, so they must not be kept past
 * EndFrame or a SetSprite of that name.
 */
#include "texture_cache.hpp"

namespace render::detail {

void TextureCache::Init() {
    const std::uint8_t px[4] = {255, 255, 255, 255};
    white_ = MakeTexture(1, 1, GL_RGBA, px);
}

void TextureCache::BeginFrame(engine::Application& app, std::uint64_t frame) {
    app_ = &app;
    frame_ = frame;
}

void TextureCache::EndFrame() {
    EraseUnused(textures_, frame_);
    app_ = nullptr;
}

CachedTexture* TextureCache::Texture(engine::TextureId id) {
    if (app_ == nullptr) return nullptr;
    const engine::Texture2D* t = app_->Service<engine::TextureRegistry>().Get(id);
    if (t == nullptr || t->Width() <= 0 || t->Height() <= 0) return nullptr;
    CachedTexture& c = textures_[id];
    // A new map entry has no GL texture yet, so it takes the same path as a changed picture.
    if (c.tex.id == 0 || c.version != t->Version() || c.width != t->Width() || c.height != t->Height()) {
        c.tex = MakeTexture(t->Width(), t->Height(), GL_RGB, t->Pixels().data());
        c.version = t->Version();
        c.width = t->Width();
        c.height = t->Height();
    }
    c.lastFrame = frame_;
    return &c;
}

GLuint TextureCache::Find(engine::TextureId id) {
    const CachedTexture* t = id != engine::kNoTexture ? Texture(id) : nullptr;
    return t != nullptr ? t->tex.id : 0;
}

CachedTexture* TextureCache::Sprite(const std::string& name) {
    if (name.empty()) return nullptr;
    auto img = spriteImages_.find(name);
    if (img == spriteImages_.end()) return nullptr;
    CachedTexture& c = sprites_[name];
    if (c.tex.id == 0) {
        c.tex = MakeTexture(img->second.Width(), img->second.Height(), GL_RGB, img->second.Pixels().data());
        c.width = img->second.Width();
        c.height = img->second.Height();
    }
    return &c;
}

void TextureCache::SetSprite(const std::string& name, engine::Texture2D image) {
    // Dropping the upload makes the next Sprite call upload the new picture.
    sprites_.erase(name);
    spriteImages_[name] = std::move(image);
}

}  // namespace render::detail
