// The cursor file reader: every bit depth decodes to the same picture, the mask and alpha
// rules hold, and damaged or hostile files are refused without reading past the end.
#include "platform/window/cursor_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/cursor_writer.h"

namespace {

using wnd::CursorImage;
using wnd::ReadCursorFile;

uint32_t PixelAt(const CursorImage& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
  return (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 3 x 2 picture: top row red, green, (transparent); bottom row blue, white, black.
// Palette order: black, red, green, blue, white.
const std::vector<uint32_t> kPalette = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
const std::vector<uint32_t> kIndices = {1, 2, 0, 3, 4, 0};
const std::vector<uint8_t> kMask = {0, 0, 1, 0, 0, 0};
const std::vector<uint32_t> kExpected = {0xFFFF0000, 0xFF00FF00, 0x00000000,
                                         0xFF0000FF, 0xFFFFFFFF, 0xFF000000};

CursorBitmapDesc SpecFor(int bits) {
  CursorBitmapDesc s;
  s.width = 3;
  s.height = 2;
  s.bits = bits;
  s.hotX = 2;
  s.hotY = 1;
  s.mask = kMask;
  if (bits <= 8) {
    s.palette = kPalette;
    s.pixels = kIndices;
  } else {
    for (uint32_t i : kIndices) s.pixels.push_back(bits == 32 ? 0x00FFFFFF & kPalette[i] : kPalette[i]);
  }
  return s;
}

TEST(CursorFileTest, EveryBitDepthDecodesTheSamePicture) {
  for (int bits : {4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> file = WriteCursorBitmap(SpecFor(bits));
    CursorImage img;
    std::string error;
    ASSERT_TRUE(ReadCursorFile(file.data(), file.size(), &img, &error)) << error;
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.hotX, 2);
    EXPECT_EQ(img.hotY, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(img, i % 3, i / 3), kExpected[i]) << "pixel " << i;
  }
}

// Hand-made bytes pin the layout independently of the writer: a 2 x 2 one-bit cursor,
// rows stored bottom first, the most significant bit leftmost.
TEST(CursorFileTest, OneBitLayoutAndInvertingPixels) {
  std::vector<uint8_t> f = {
      0, 0, 2, 0, 1, 0,                           // directory: cursor, one image
      2, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0,  // 2x2, hot (1,0), size later
      40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0,  // header: 2 wide, 4 high, 1 bit
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,            // palette: black, white
      0x40, 0, 0, 0,                              // colour, bottom row: black, white
      0x80, 0, 0, 0,                              // colour, top row: white, black
      0x00, 0, 0, 0,                              // mask, bottom row: both opaque
      0xC0, 0, 0, 0,                              // mask, top row: both set
  };
  PutU32(f, 14, static_cast<uint32_t>(f.size() - 22));
  CursorImage img;
  std::string error;
  ASSERT_TRUE(ReadCursorFile(f.data(), f.size(), &img, &error)) << error;
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 2);
  EXPECT_EQ(img.hotX, 1);
  EXPECT_EQ(img.hotY, 0);
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF000000u);  // white under a set mask inverts: drawn black
  EXPECT_EQ(PixelAt(img, 1, 0), 0x00000000u);  // black under a set mask: transparent
  EXPECT_EQ(PixelAt(img, 0, 1), 0xFF000000u);
  EXPECT_EQ(PixelAt(img, 1, 1), 0xFFFFFFFFu);
}

TEST(CursorFileTest, AlphaChannelWinsOverTheMaskWhenPresent) {
  CursorBitmapDesc s = SpecFor(32);
  s.pixels = {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
  s.mask = {1, 1, 1, 1, 1, 1};  // ignored: alpha is in use
  const std::vector<uint8_t> file = WriteCursorBitmap(s);
  CursorImage img;
  ASSERT_TRUE(ReadCursorFile(file.data(), file.size(), &img, nullptr));
  EXPECT_EQ(PixelAt(img, 0, 0), 0x80FF0000u);
  EXPECT_EQ(PixelAt(img, 2, 0), 0x00000000u);
  EXPECT_EQ(PixelAt(img, 1, 1), 0xFFFFFFFFu);
}

TEST(CursorFileTest, PngPayloadAndHotSpotClamp) {
  const std::vector<uint32_t> argb = {0xFF112233, 0x00000000, 0x80445566, 0xFFFFFFFF};
  const std::vector<uint8_t> file = WriteCursorPng(2, 2, 40, 1, argb);
  ASSERT_FALSE(file.empty());
  CursorImage img;
  std::string error;
  ASSERT_TRUE(ReadCursorFile(file.data(), file.size(), &img, &error)) << error;
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.height, 2);
  EXPECT_EQ(img.hotX, 1);  // 40 lies outside: moved onto the last column
  EXPECT_EQ(img.hotY, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(img, i % 2, i / 2), argb[i]);
}

TEST(CursorFileTest, DamagedAndHostileFilesAreRefused) {
  const std::vector<uint8_t> good = WriteCursorBitmap(SpecFor(8));
  constexpr size_t kEntry = 6, kHeader = 22;
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"icon, not cursor", [](std::vector<uint8_t>& b) { b[2] = 1; }},
      {"no images", [](std::vector<uint8_t>& b) { b[4] = 0; }},
      {"directory past the end", [](std::vector<uint8_t>& b) { b[4] = 0xFF; b[5] = 0xFF; }},
      {"offset past the end", [](std::vector<uint8_t>& b) { PutU32(b, kEntry + 12, 0xFFFFFFF0u); }},
      {"size past the end", [](std::vector<uint8_t>& b) { PutU32(b, kEntry + 8, 0xFFFFFFFFu); }},
      {"zero size", [](std::vector<uint8_t>& b) { PutU32(b, kEntry + 8, 0); }},
      {"header size huge", [](std::vector<uint8_t>& b) { PutU32(b, kHeader, 0x7FFFFFFF); }},
      {"header size small", [](std::vector<uint8_t>& b) { PutU32(b, kHeader, 12); }},
      {"width zero", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 4, 0); }},
      {"width negative", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 4, 0x80000000u); }},
      {"width too large", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 4, 100000); }},
      {"height odd", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 8, 3); }},
      {"height top-down", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 8, static_cast<uint32_t>(-4)); }},
      {"height too large", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 8, 0x40000000); }},
      {"two planes", [](std::vector<uint8_t>& b) { b[kHeader + 12] = 2; }},
      {"16 bits", [](std::vector<uint8_t>& b) { b[kHeader + 14] = 16; }},
      {"compressed", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 16, 1); }},
      {"palette too large", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 32, 257); }},
      {"palette huge", [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 32, 0xFFFFFFFFu); }},
      {"cut in the mask", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); PutU32(b, kEntry + 8, static_cast<uint32_t>(b.size() - kHeader)); }},
      {"broken PNG", [](std::vector<uint8_t>& b) {
         const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
         std::memcpy(b.data() + kHeader, sig, 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    CursorImage img;
    std::string error;
    EXPECT_FALSE(ReadCursorFile(bad.data(), bad.size(), &img, &error));
    EXPECT_FALSE(error.empty());
  }
  // Every prefix of a good file is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    CursorImage img;
    EXPECT_FALSE(ReadCursorFile(good.data(), n, &img, nullptr)) << "prefix " << n;
  }
}

TEST(CursorFileTest, OversizedPngIsRefused) {
  const std::vector<uint8_t> file = WriteCursorPng(300, 1, 0, 0, std::vector<uint32_t>(300, 0xFFFFFFFF));
  ASSERT_FALSE(file.empty());
  CursorImage img;
  std::string error;
  EXPECT_FALSE(ReadCursorFile(file.data(), file.size(), &img, &error));
  EXPECT_NE(error.find("size"), std::string::npos);
}

}  // namespace
