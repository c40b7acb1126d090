// Rectangle work on textures and the stage values: clipping, relative copies, keyed and
// converting copies, fills in every format, and the alpha-level and colour setters' values.
#include <gtest/gtest.h>

#include "engine/gfx/texture/stage_values.h"
#include "engine/gfx/texture/tests/texture_fixture.h"

namespace {
constexpr uint32_t kSystem = Texture::kSystemTexture;
}

TEST(TextureRects, StageAndRectangleArithmetic) {
  struct AlphaCase {
    int level;
    uint32_t value;
  } alphas[] = {{0, 191}, {1, 127}, {2, 63}, {3, 0}, {4, 191}, {-1, 191}};
  for (const AlphaCase& c : alphas) EXPECT_EQ(TextureStageAlphaLevel(c.level), c.value) << c.level;
  EXPECT_EQ(TextureStageColorFromPercent(50), 0x80808080u);
  EXPECT_EQ(TextureStageColorFromPercent(100), 0xFFFFFFFFu);
  EXPECT_EQ(TextureStageColorFromPercent(-5), 0u);

  TextureFixture f;
  Texture t;
  ASSERT_EQ(t.Init(256, 64, Texture::kFormatArgb, 1, kSystem), 0);
  struct ClipCase {
    int x, y, w, h;
    int ex, ey, ew, eh;
  } clips[] = {
      {-10, 0, 30, 10, 0, 0, 20, 10},    // left edge
      {250, 60, 20, 10, 250, 60, 6, 4},  // right and bottom edges
      {0, 0, 300, 100, 0, 0, 256, 64},   // larger than the texture
      {-300, 0, 100, 10, 0, 0, -200, 10},  // wholly outside: nothing left
  };
  for (const ClipCase& c : clips) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    t.ClipRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.ex, c.ey, c.ew, c.eh})) << c.x << "," << c.w;
  }

  // A relative copy at half of a 256-wide texture starts at pixel 128.
  t.FillRect(0, 0, 256, 64, 0xFF000000);
  t.FillRect(128, 0, 1, 64, 0xFFFF0000);
  Texture small;
  ASSERT_EQ(small.Init(4, 4, Texture::kFormatArgb, 1, kSystem), 0);
  small.FillRect(0, 0, 4, 4, 0xFF00FF00);
  small.CopyRectRelative(0.5f, 0.0f, &t, 0.0f, 0.0f, 1.0f / 256.0f, 1.0f / 64.0f, TextureDevice::kNoCopyKey, 0.0f);
  EXPECT_EQ(Pixel(small, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(small, 1, 0), 0xFF00FF00u);
  // In pixels, and clipped where it starts left of the source.
  small.CopyRectRelative(126.0f, 0.0f, &t, 1.0f, 1.0f, 4.0f, 1.0f, TextureDevice::kNoCopyKey, -1.0f);
  EXPECT_EQ(Pixel(small, 3, 1), 0xFFFF0000u);
  small.CopyRect(-2, 0, &t, 0, 2, 4, 1, TextureDevice::kNoCopyKey);
  EXPECT_EQ(Pixel(small, 0, 2), 0xFF00FF00u);  // the clipped-off columns stay as they were
  EXPECT_EQ(Pixel(small, 2, 2), 0xFF000000u);
}

TEST(TextureRects, FillsAndCopiesPerFormat) {
  TextureFixture f;
  struct Case {
    int format;
    uint32_t color;
    uint32_t stored;  // what the locked pixel holds afterwards
  } cases[] = {
      {Texture::kFormat565, 0x00FF0000, 0xF800},
      {Texture::kFormat1555, 0x0000FF00, 0x03E0},
      {Texture::kFormatArgb, 0x80123456, 0x80123456},
      {Texture::kFormatRgb, 0x00123456, 0xFF123456},  // no alpha: filled opaque, not left alone
      {Texture::kFormat4444, 0x00FFFFFF, 0x0000},     // no 16-bit rule for 4444
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Texture t;
    ASSERT_EQ(t.Init(8, 8, c.format, 1, kSystem), 0);
    t.FillRect(2, 2, 20, 20, c.color);
    EXPECT_EQ(LockedPixel(t, 0, 7, 7), c.stored);
    EXPECT_EQ(LockedPixel(t, 0, 1, 1), 0u);
    EXPECT_FALSE(t.Flags() & Texture::kNotWritten);
  }

  // Block textures are left unchanged by fills.
  Texture dxt;
  ASSERT_EQ(dxt.Init(8, 8, 9, 1, kSystem), 0);
  dxt.FillRect(0, 0, 8, 8, 0xFFFFFF);
  EXPECT_EQ(f.Rec()->TextureBytes(dxt.systemTexture, 0), std::vector<uint8_t>(32, 0));

  // A keyed CPU copy leaves the destination where the source has the key; a copy between
  // formats converts.
  Texture a, b, c;
  ASSERT_EQ(a.Init(2, 1, Texture::kFormat565, 1, kSystem), 0);
  ASSERT_EQ(b.Init(2, 1, Texture::kFormat565, 1, kSystem), 0);
  ASSERT_EQ(c.Init(2, 1, Texture::kFormatArgb, 1, kSystem), 0);
  a.FillRect(0, 0, 1, 1, 0xFF0000);
  a.FillRect(1, 0, 1, 1, 0x0000FF);
  b.FillRect(0, 0, 2, 1, 0x00FF00);
  b.CopyRect(0, 0, &a, 0, 0, 2, 1, 0x001F);  // key: pure blue in 5-6-5
  EXPECT_EQ(LockedPixel(b, 0, 0, 0), 0xF800u);
  EXPECT_EQ(LockedPixel(b, 0, 1, 0), 0x07E0u);
  c.CopyRect(0, 0, &a, 0, 0, 2, 1, TextureDevice::kNoCopyKey);
  EXPECT_EQ(Pixel(c, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(c, 1, 0), 0xFF0000FFu);
}
