// Textures with CPU pixels: coordinates from the bottom-left, wrap modes on reads and
// writes, revisions, and the sizes a device refuses.
#include <gtest/gtest.h>

#include "platform/assets/Asset.h"

namespace velmor::platform {
namespace {

TEST(TextureTest, PixelsCountFromTheBottomLeftAndImagesStoreRowsTopDown) {
    Texture t(3, 2);
    EXPECT_EQ(t.GetPixel(0, 0), Color::Clear());
    t.SetPixel(0, 0, {1, 0, 0, 1});
    t.SetPixel(2, 1, {0, 0, 1, 0.5f});
    // Four bytes per pixel, indexed as (row * width + column) * 4 + channel. With height 2, y 0 is
    // row 1 and y 1 is row 0.
    const auto& px = t.Pixels().rgba;
    // Bottom-left pixel (0, 0) is the first pixel of the last row.
    EXPECT_EQ(px[(1 * 3 + 0) * 4 + 0], 255);
    EXPECT_EQ(px[(0 * 3 + 2) * 4 + 2], 255);
    // 0.5 * 255 is 127.5 and is stored as 128. It reads back as about 0.502, hence the tolerance
    // below.
    EXPECT_EQ(px[(0 * 3 + 2) * 4 + 3], 128);
    EXPECT_EQ(t.GetPixel(2, 1).b, 1.0f);
    EXPECT_NEAR(t.GetPixel(2, 1).a, 0.5f, 0.003f);
}

TEST(TextureTest, OutOfRangeCoordinatesClampOrWrap) {
    Texture clamped(4, 4);
    // Each axis is clamped by itself: x -3 becomes 0 and y 10 becomes 3.
    clamped.SetPixel(-3, 10, Color::White()); // lands on (0, 3)
    EXPECT_EQ(clamped.GetPixel(0, 3), Color::White());
    EXPECT_EQ(clamped.GetPixel(-1, 99), Color::White());

    Texture repeat(4, 4, false, TextureWrap::Repeat);
    // 5 wraps to 1 and -1 to 3. A plain % would leave -1 negative in C++, so coordinates below
    // zero need their own handling.
    repeat.SetPixel(5, -1, Color::White()); // (1, 3)
    EXPECT_EQ(repeat.GetPixel(1, 3), Color::White());
    EXPECT_EQ(repeat.GetPixel(-3, 7), Color::White());
    EXPECT_EQ(repeat.GetPixel(0, 3), Color::Clear());
}

TEST(TextureTest, ApplyMarksANewRevision) {
    Texture t(1, 1, true);
    EXPECT_TRUE(t.HasMipChain());
    // Later checks are relative to this value, so the test does not depend on the number a new
    // texture starts with.
    uint64_t r = t.Revision();
    t.SetPixel(0, 0, Color::White());
    EXPECT_EQ(t.Revision(), r) << "writes wait for Apply";
    t.Apply();
    EXPECT_EQ(t.Revision(), r + 1);
}

TEST(TextureTest, SizesOutsideTheDeviceLimitAreRefused) {
    try {
        Texture t(Texture::kMaxSize + 1, 4);
        FAIL();
    } catch (const TextureError& e) {
        EXPECT_STREQ(e.what(), "texture of 8193 x 4 pixels exceeds the device limit of 8192 pixels per side");
    }
    EXPECT_THROW(Texture(0, 4), TextureError);
    // A 2 x 2 image needs 16 bytes, and 3 are given.
    EXPECT_THROW(Texture(Image{2, 2, std::vector<uint8_t>(3)}), TextureError);
    // The limit itself is still allowed; only sizes above it are refused.
    EXPECT_NO_THROW(Texture(Texture::kMaxSize, 1));
}

TEST(TextureTest, SetPixelsNeedsTheSameSize) {
    Texture t(2, 1);
    Image other{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    t.SetPixels(other);
    EXPECT_EQ(t.Pixels().rgba, other.rgba);
    // 1 x 2 needs the same 8 bytes as 2 x 1, so comparing byte counts would let it through. Width
    // and height both have to match.
    EXPECT_THROW(t.SetPixels(Image{1, 2, std::vector<uint8_t>(8)}), TextureError);
    t.Fill({0, 1, 0, 1});
    EXPECT_EQ(t.GetPixel(1, 0), (Color{0, 1, 0, 1}));
}

} // namespace
} // namespace velmor::platform
