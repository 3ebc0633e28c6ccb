#pragma once
// Copies a render target into a new RGB 24-bit texture of its size.
#include <memory>

#include "engine/render_target.hpp"
#include "engine/ui_texture.hpp"

namespace Hushvale {

struct TextureExtensions {
    // The texture is added to the application's texture registry; kNoTexture for a null target.
    static engine::TextureId ToTexture(const std::shared_ptr<engine::RenderTexture>& renderTexture);
};

}  // namespace Hushvale
