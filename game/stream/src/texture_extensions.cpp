/*
 * Copies the contents of a render texture into a new Texture2D and registers that, handing back
 * its id.
 */
#include "game/stream/texture_extensions.hpp"

#include "engine/application.hpp"

namespace Hushvale {

engine::TextureId TextureExtensions::ToTexture(const std::shared_ptr<engine::RenderTexture>& renderTexture) {
    if (!renderTexture) return engine::kNoTexture;
    auto& targets = engine::Application::Current().Service<engine::RenderTargets>();
    // ReadPixels is given no source, so the render texture has to be the active target during the
    // read; the former target is then restored.
    const auto previous = targets.Active();
    targets.SetActive(renderTexture);
    engine::Texture2D texture(renderTexture->Width(), renderTexture->Height());
    engine::ReadPixels(texture, 0, 0, renderTexture->Width(), renderTexture->Height(), 0, 0);
    targets.SetActive(previous);
    return engine::Application::Current().Service<engine::TextureRegistry>().Add(std::move(texture));
}

}  // namespace Hushvale
