// Pixel work behind loading one surface from another: reading and writing every format,
// colour keys, fitting with and without the box filter, and the block codec.
#include "platform/gpu/image/image.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gpu;

namespace {

PixelRegion Region(Format f, uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes) {
  return {f, w, h, static_cast<int32_t>(FormatRowBytes(f, w)), bytes.data()};
}
MutablePixelRegion Region(Format f, uint32_t w, uint32_t h, std::vector<uint8_t>* bytes) {
  bytes->assign(FormatLevelBytes(f, w, h), 0xCD);
  return {f, w, h, static_cast<int32_t>(FormatRowBytes(f, w)), bytes->data()};
}

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

}  // namespace

TEST(PixelConvert, FormatsReadAndWriteTheirChannels) {
  struct Case {
    Format format;
    std::vector<uint8_t> stored;
    uint32_t argb;       // what the stored pixel reads as
    bool writesBack;     // writing `argb` stores exactly `stored`
  } cases[] = {
      {Format::kR5G6B5, {0x00, 0xF8}, 0xFFFF0000, true},
      {Format::kR5G6B5, {0xE0, 0x07}, 0xFF00FF00, true},
      {Format::kR5G6B5, {0x10, 0x84}, 0xFF848284, true},
      {Format::kA1R5G5B5, {0xFF, 0x7F}, 0x00FFFFFF, true},
      {Format::kA1R5G5B5, {0x1F, 0x80}, 0xFF0000FF, true},
      {Format::kX1R5G5B5, {0xFF, 0x7F}, 0xFFFFFFFF, false},  // the unused bit is written set
      {Format::kX1R5G5B5, {0xE0, 0x83}, 0xFF00FF00, true},
      {Format::kA4R4G4B4, {0x00, 0x8F}, 0x88FF0000, true},
      {Format::kX8R8G8B8, {0x56, 0x34, 0x12, 0x00}, 0xFF123456, false},
      {Format::kX8R8G8B8, {0x56, 0x34, 0x12, 0xFF}, 0xFF123456, true},
      {Format::kA8R8G8B8, {0x56, 0x34, 0x12, 0x80}, 0x80123456, true},
      {Format::kR8G8B8, {0x56, 0x34, 0x12}, 0xFF123456, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    EXPECT_EQ(ReadArgbPixel(Region(c.format, 1, 1, c.stored), 0, 0), c.argb);
    std::vector<uint8_t> out;
    ASSERT_TRUE(WriteArgb(Region(c.format, 1, 1, &out), &c.argb));
    if (c.writesBack) {
      EXPECT_EQ(out, c.stored);
    }
    EXPECT_EQ(ReadArgbPixel(Region(c.format, 1, 1, out), 0, 0), c.argb);
  }
  EXPECT_FALSE(IsImageFormat(Format::kP8));
  std::vector<uint8_t> out;
  EXPECT_EQ(LoadPixels(Region(Format::kD16, 1, 1, &out), Region(Format::kR5G6B5, 1, 1, out), ImageFilter::kNone, 0),
            kInvalidCall);
}

TEST(PixelConvert, ColourKeyTurnsMatchingPixelsTransparentBlack) {
  const std::vector<uint8_t> src = Le32({0xFFFF00FF, 0xFF102030, 0x00FF00FF, 0xFF000000});
  struct Case {
    Format target;
    uint32_t key;
    std::vector<uint32_t> expected;
  } cases[] = {
      // Keyed magenta goes; magenta with another alpha does not match the key.
      {Format::kA8R8G8B8, 0xFFFF00FF, {0x00000000, 0xFF102030, 0x00FF00FF, 0xFF000000}},
      {Format::kA8R8G8B8, kNoColorKey, {0xFFFF00FF, 0xFF102030, 0x00FF00FF, 0xFF000000}},
      // Opaque black keyed: a second pass over a picture keyed once already.
      {Format::kA8R8G8B8, 0xFF000000, {0xFFFF00FF, 0xFF102030, 0x00FF00FF, 0x00000000}},
      // Without alpha the keyed pixel shows black.
      {Format::kX8R8G8B8, 0xFFFF00FF, {0xFF000000, 0xFF102030, 0xFFFF00FF, 0xFF000000}},
      {Format::kA1R5G5B5, 0xFFFF00FF, {0x00000000, 0xFF102131, 0x00FF00FF, 0xFF000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.target));
    std::vector<uint8_t> dst;
    const MutablePixelRegion region = Region(c.target, 4, 1, &dst);
    ASSERT_EQ(LoadPixels(region, Region(Format::kA8R8G8B8, 4, 1, src), ImageFilter::kNone, c.key), kOk);
    std::vector<uint32_t> argb;
    ASSERT_TRUE(ReadArgb(region.Const(), &argb));
    EXPECT_EQ(argb, c.expected);
  }
}

TEST(PixelConvert, FittingAveragesOrCropsAndSameFormatsCopyBytes) {
  // 4x2 to 2x1 with the box filter: each target pixel is the mean of a 2x2 square.
  const std::vector<uint8_t> src = Le32({0xFF000000, 0xFF040404, 0xFF080808, 0xFF0C0C0C,
                                         0x00000000, 0x00040404, 0xFF101010, 0xFF141414});
  std::vector<uint8_t> dst;
  MutablePixelRegion half = Region(Format::kA8R8G8B8, 2, 1, &dst);
  ASSERT_EQ(LoadPixels(half, Region(Format::kA8R8G8B8, 4, 2, src), ImageFilter::kBox, 0), kOk);
  EXPECT_EQ(dst, Le32({0x80020202, 0xFF0E0E0E}));

  // Without a filter a larger target keeps the overlap and the rest is transparent black.
  MutablePixelRegion big = Region(Format::kA8R8G8B8, 5, 1, &dst);
  ASSERT_EQ(LoadPixels(big, Region(Format::kA8R8G8B8, 4, 1, src), ImageFilter::kNone, 0), kOk);
  EXPECT_EQ(dst, Le32({0xFF000000, 0xFF040404, 0xFF080808, 0xFF0C0C0C, 0}));

  // One block format to the same: the blocks are copied, not decoded and encoded again.
  std::vector<uint8_t> block = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  MutablePixelRegion dxt = Region(Format::kDxt1, 4, 4, &dst);
  ASSERT_EQ(LoadPixels(dxt, Region(Format::kDxt1, 4, 4, block), ImageFilter::kNone, 0), kOk);
  EXPECT_EQ(dst, block);
}

TEST(PixelConvert, BlockCodecKeepsFlatColoursAlphaAndTransparency) {
  uint32_t in[16], out[16];
  uint8_t block[16];
  // DXT1: half the pixels transparent -> three-colour mode, transparent black.
  for (int i = 0; i < 16; ++i) in[i] = i < 8 ? 0xFFFF0000 : 0x00000000;
  EncodeBlock(Format::kDxt1, in, block);
  DecodeBlock(Format::kDxt1, block, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], in[i]) << i;
  // Two colours in four-colour mode come back exactly.
  for (int i = 0; i < 16; ++i) in[i] = i % 2 ? 0xFF0000FF : 0xFFFFFFFF;
  EncodeBlock(Format::kDxt1, in, block);
  DecodeBlock(Format::kDxt1, block, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], in[i]) << i;
  // DXT3 keeps alpha to 4 bits, DXT5 interpolates between its extremes.
  for (int i = 0; i < 16; ++i) in[i] = (static_cast<uint32_t>(i * 17) << 24) | 0x00FFFFFF;
  EncodeBlock(Format::kDxt3, in, block);
  DecodeBlock(Format::kDxt3, block, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], in[i]) << i;
  EncodeBlock(Format::kDxt5, in, block);
  DecodeBlock(Format::kDxt5, block, out);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(static_cast<int>(out[i] >> 24), i * 17, 19) << i;
  EXPECT_EQ(out[0] >> 24, 0u);
  EXPECT_EQ(out[15] >> 24, 255u);
}
