/*
 * Copies a small render target into a registered texture and compares size and pixels, while a
 * different target is active and must still be active afterwards. A null target gives kNoTexture.
 */
#include "game/stream/texture_extensions.hpp"

#include <gtest/gtest.h>

#include "engine/application.hpp"
#include "support/app_fixture.hpp"

namespace {

using Hushvale::TextureExtensions;

class TextureExtensionsTest : public testing_support::AppTest {};

TEST_F(TextureExtensionsTest, CopiesTheWholeTargetIntoANewTextureAndRestoresTheActiveTarget) {
    auto target = std::make_shared<engine::RenderTexture>(4, 3);
    engine::Texture2D picture(4, 3);
    // Different colours in opposite corners make a flipped, mirrored or shifted copy fail the
    // pixel comparison.
    picture.SetPixel(0, 0, {10, 20, 30});
    picture.SetPixel(3, 2, {200, 100, 50});
    ASSERT_TRUE(target->StoreContents(picture));
    auto other = std::make_shared<engine::RenderTexture>(2, 2);
    auto& targets = app->Service<engine::RenderTargets>();
    targets.SetActive(other);

    const auto id = TextureExtensions::ToTexture(target);
    auto* texture = app->Service<engine::TextureRegistry>().Get(id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->Height(), 3);
    EXPECT_EQ(texture->Pixels(), picture.Pixels());
    EXPECT_EQ(targets.Active(), other);
    EXPECT_EQ(TextureExtensions::ToTexture(nullptr), engine::kNoTexture);
}

}  // namespace
