/*
 * Checks how the pixels of a render target reach a texture: CopyToTexture makes a new registered
 * one, ReadPixels fills part of an existing one from the active target. The RenderTargets service
 * holds the active target and an optional reader. A copy asks the reader first; if that fails, the
 * target's own state answers, which is its stored contents or, when nothing was drawn, its clear
 * colour.
 */
#include "engine/render_target.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/app_fixture.hpp"

namespace {

using engine::RenderTexture;
using engine::Rgb24;
using engine::Texture2D;

class RenderTargetTest : public testing_support::AppTest {
protected:
    engine::RenderTargets& targets() { return app->Service<engine::RenderTargets>(); }
    // The id must belong to a texture that the registry holds, since the result is dereferenced at
    // once.
    const Texture2D& Texture(engine::TextureId id) { return *app->Service<engine::TextureRegistry>().Get(id); }
};

TEST_F(RenderTargetTest, ANeverDrawnTargetReadsBackAsItsClearColourInRgb24) {
    auto rt = std::make_shared<RenderTexture>(64, 32);
    rt->SetClearColor({1.0f, 0.5f, 0.0f, 1.0f});
    const auto id = engine::CopyToTexture(rt);
    const Texture2D& tex = Texture(id);
    EXPECT_EQ(tex.Width(), 64);
    EXPECT_EQ(tex.Height(), 32);
    EXPECT_EQ(tex.Pixels().size(), 64u * 32u * 3u);
    // Channels are scaled by 255 and rounded: 0.5 gives 127.5 and so 128. Alpha has no place in
    // Rgb24.
    EXPECT_EQ(tex.GetPixel(0, 0), (Rgb24{255, 128, 0}));
    EXPECT_EQ(tex.GetPixel(63, 31), (Rgb24{255, 128, 0}));
    // Each copy is a new texture.
    EXPECT_NE(engine::CopyToTexture(rt), id);
}

TEST_F(RenderTargetTest, WhatARendererStoredIsReadBackAndTheActiveTargetIsRestored) {
    auto rt = std::make_shared<RenderTexture>(4, 2);
    Texture2D drawn(4, 2);
    drawn.SetPixel(3, 1, {10, 20, 30});
    EXPECT_TRUE(rt->StoreContents(drawn));
    EXPECT_FALSE(rt->StoreContents(Texture2D(2, 2)));  // wrong size: ignored

    auto other = std::make_shared<RenderTexture>(8, 8);
    targets().SetActive(other);
    const Texture2D& tex = Texture(engine::CopyToTexture(rt));
    EXPECT_EQ(tex.GetPixel(3, 1), (Rgb24{10, 20, 30}));
    EXPECT_EQ(tex.GetPixel(0, 0), (Rgb24{0, 0, 0}));
    EXPECT_EQ(targets().Active(), other);
}

struct ScriptedReader : engine::RenderTargetReader {
    bool succeed = true;
    int reads = 0;
    bool Read(const RenderTexture& target, Texture2D& into) override {
        // Counted before the outcome is decided, so a failed read shows up in the total as well.
        ++reads;
        if (!succeed) return false;
        into = Texture2D(target.Width(), target.Height());
        into.SetPixel(0, 0, {1, 2, 3});
        return true;
    }
};

TEST_F(RenderTargetTest, AnInstalledReaderIsAskedFirstAndAFailedReadFallsBack) {
    auto reader = std::make_shared<ScriptedReader>();
    targets().SetReader(reader);
    auto rt = std::make_shared<RenderTexture>(2, 2);
    rt->SetClearColor({0, 0, 1, 1});
    EXPECT_EQ(Texture(engine::CopyToTexture(rt)).GetPixel(0, 0), (Rgb24{1, 2, 3}));
    reader->succeed = false;
    EXPECT_EQ(Texture(engine::CopyToTexture(rt)).GetPixel(0, 0), (Rgb24{0, 0, 255}));
    EXPECT_EQ(reader->reads, 2);
}

TEST_F(RenderTargetTest, ReadPixelsCopiesAPartAndNeedsAnActiveTarget) {
    Texture2D into(3, 3);
    EXPECT_FALSE(engine::ReadPixels(into, 0, 0, 3, 3, 0, 0));
    auto rt = std::make_shared<RenderTexture>(2, 2);
    rt->SetClearColor(engine::Color::white());
    targets().SetActive(rt);
    // Asks for more than there is: only the overlap is written.
    EXPECT_TRUE(engine::ReadPixels(into, 1, 0, 5, 5, 2, 1));
    // From x 1 the 2x2 source has one column left, and from y 0 two rows. Placed at (2, 1), they
    // cover just (2, 1) and (2, 2).
    EXPECT_EQ(into.GetPixel(2, 1), (Rgb24{255, 255, 255}));
    EXPECT_EQ(into.GetPixel(2, 2), (Rgb24{255, 255, 255}));
    EXPECT_EQ(into.GetPixel(1, 1), (Rgb24{0, 0, 0}));
    EXPECT_EQ(into.GetPixel(2, 0), (Rgb24{0, 0, 0}));
}

}  // namespace
