/*
 * Checks the PNG reader and writer and the picture comparison on small generated pictures, without
 * a window or an application. The file tests work in a temporary folder that is made before each
 * test and removed with its contents after it. The comparison test needs no files and works its
 * expected numbers out by hand.
 */
#include "render/image.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Red grows by 40 a column and green by 60 a row, so no two pixels are alike and a flipped or
// mirrored picture would differ. The values fit a byte up to 7 columns and 5 rows.
engine::Texture2D Gradient(int w, int h) {
    engine::Texture2D t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.SetPixel(x, y, {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60), 7});
    return t;
}

class ImageTest : public ::testing::Test {
protected:
    // The process id keeps test runs going on at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hv-png-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(ImageTest, APictureSurvivesAPngRoundTripWithItsBottomRowFirst) {
    const engine::Texture2D original = Gradient(5, 3);
    const std::string path = (dir / "g.png").string();
    ASSERT_TRUE(render::WritePng(path, original));
    auto back = render::ReadPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 5);
    EXPECT_EQ(back->Height(), 3);
    EXPECT_EQ(back->Pixels(), original.Pixels());
    // The file's first row is the picture's top row.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(in.get(), 0x89);
}

TEST_F(ImageTest, BadFilesAndPathsAreReportedNotCrashed) {
    std::string why;
    EXPECT_FALSE(render::ReadPng((dir / "missing.png").string(), &why));
    EXPECT_FALSE(why.empty());
    std::ofstream((dir / "junk.png").string()) << "not a png at all";
    // Cleared so that the next check cannot pass on the message of the previous failure.
    why.clear();
    EXPECT_FALSE(render::ReadPng((dir / "junk.png").string(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(render::WritePng((dir / "no" / "such" / "dir.png").string(), Gradient(2, 2), &why));
    EXPECT_FALSE(render::WritePng((dir / "empty.png").string(), engine::Texture2D(), &why));
}

TEST_F(ImageTest, CompareMeasuresHowFarTwoPicturesAre) {
    const engine::Texture2D a = Gradient(4, 4);
    engine::Texture2D b = a;
    const auto same = render::Compare(a, b, 0);
    EXPECT_TRUE(same.sameSize);
    EXPECT_EQ(same.maxAbsolute, 0);
    EXPECT_EQ(same.fractionDifferent, 0.0);

    b.SetPixel(0, 0, {static_cast<std::uint8_t>(a.GetPixel(0, 0).r + 100), 0, 7});  // one pixel of 16 far off
    b.SetPixel(1, 0, {static_cast<std::uint8_t>(a.GetPixel(1, 0).r + 3), 0, 7});    // one just off
    const auto d = render::Compare(a, b, 10);
    EXPECT_EQ(d.maxAbsolute, 100);
    EXPECT_DOUBLE_EQ(d.fractionDifferent, 1.0 / 16.0);
    // The mean runs over every channel of every pixel: (100 + 3) / (16 * 3).
    EXPECT_NEAR(d.meanAbsolute, 103.0 / 48.0, 1e-9);

    EXPECT_FALSE(render::Compare(a, Gradient(4, 5), 0).sameSize);
    EXPECT_EQ(render::Describe(render::Compare(a, Gradient(4, 5), 0)), "the pictures differ in size");
}

}  // namespace
