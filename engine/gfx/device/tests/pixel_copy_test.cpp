// Keyed rectangle copies and line spans on small pixel buffers.
#include "engine/gfx/device/pixel_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

// Packs pixel values of `bytes` bytes each, lowest byte first.
std::vector<uint8_t> Pixels(const std::vector<uint32_t>& values, int bytes) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  return out;
}

}  // namespace

TEST(PixelCopy, KeyedAndPlainCopiesByFormat) {
  struct Case {
    const char* what;
    int format;  // engine format for the dispatcher
    int bytes;   // bytes per pixel
    int width, height;
    std::vector<uint32_t> src, dst;
    uint32_t key;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"16-bit without key copies 0xFFFF pixels too", 6, 2, 3, 1,
       {0xFFFF, 0x1234, 0xFFFF}, {0, 0, 0}, 0xFFFFFFFF, {0xFFFF, 0x1234, 0xFFFF}},
      {"16-bit key skips equal pixels only", 5, 2, 3, 2,
       {0xF81F, 0x0001, 0xF81F, 0x7C00, 0xF81F, 0x0000}, {9, 9, 9, 9, 9, 9}, 0xFF00F81F,
       {9, 0x0001, 9, 0x7C00, 9, 0x0000}},
      {"32-bit key 0 skips black, copies opaque black", 8, 4, 3, 1,
       {0x00000000, 0xFF000000, 0x00000001}, {7, 7, 7}, 0x00000000,
       {7, 0xFF000000, 0x00000001}},
      {"32-bit key compares the key's low 24 bits", 8, 4, 2, 1,
       {0x00FF00FF, 0xFFFF00FF}, {7, 7}, 0xFFFF00FF, {7, 0xFFFF00FF}},
      {"32-bit without key", 8, 4, 2, 1, {0x00FF00FF, 1}, {7, 7}, 0xFFFFFFFF, {0x00FF00FF, 1}},
      {"24-bit colour in 32-bit pixels ignores the unused byte", 7, 4, 3, 1,
       {0xFFFF00FF, 0x00FF00FF, 0xFF123456}, {7, 7, 7}, 0x00FF00FF, {7, 7, 0xFF123456}},
      {"24-bit colour in 32-bit pixels without key", 7, 4, 2, 1,
       {0xFFFF00FF, 0x00000000}, {7, 7}, 0x00FFFFFF, {0xFFFF00FF, 0x00000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int pitch = c.width * c.bytes;
    std::vector<uint8_t> src = Pixels(c.src, c.bytes);
    std::vector<uint8_t> dst = Pixels(c.dst, c.bytes);
    CopyPixels(c.format, src.data(), pitch, dst.data(), pitch, c.width, c.height, c.key);
    EXPECT_EQ(dst, Pixels(c.expected, c.bytes));
  }
}

TEST(PixelCopy, TwentyFourBitKeyedCopyAndPitches) {
  // Source rows of 2 pixels with 2 bytes of padding; destination rows of 3 pixels.
  const uint8_t src[] = {0xFF, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xEE, 0xEE,
                         0x01, 0x02, 0x03, 0xFF, 0x00, 0xFF, 0xEE, 0xEE};
  uint8_t dst[18];
  std::memset(dst, 0xAA, sizeof(dst));
  CopyPixels24(src, 8, dst, 9, 2, 2, 0xFF00FF);  // magenta, first byte lowest: FF 00 FF
  const uint8_t expected[18] = {0xAA, 0xAA, 0xAA, 0x10, 0x20, 0x30, 0xAA, 0xAA, 0xAA,
                                0x01, 0x02, 0x03, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(dst, expected, sizeof(dst)));

  std::memset(dst, 0xAA, sizeof(dst));
  CopyPixels24(src, 8, dst, 9, 2, 2, 0x00FFFFFF);  // no key: whole rows of 6 bytes
  const uint8_t plain[18] = {0xFF, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xAA, 0xAA, 0xAA,
                             0x01, 0x02, 0x03, 0xFF, 0x00, 0xFF, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(dst, plain, sizeof(dst)));
}

TEST(PixelCopy, LineSpansWriteTheirPixels) {
  // A 4 x 4 surface; each case lists the pixel indices it must write (and nothing else).
  struct Case {
    const char* what;
    std::function<uint32_t(uint16_t*, uint32_t*)> draw;
    std::set<int> pixels;
  } cases[] = {
      {"horizontal run", [](uint16_t* p16, uint32_t*) { return HorizontalRun16(p16, 5, 3, 0x7); },
       {5, 6, 7}},
      {"vertical run", [](uint16_t*, uint32_t* p32) { return VerticalRun32(p32, 1, 3, 4, 0x7); },
       {1, 5, 9}},
      {"vertical run upwards", [](uint16_t* p16, uint32_t*) { return VerticalRun16(p16, 14, 4, -4, 0x7); },
       {14, 10, 6, 2}},
      // (0,0) to (3,1): error 2dy - dx = -1, diagonal 2(dy - dx) = -4, straight 2dy = 2.
      {"x-major line", [](uint16_t*, uint32_t* p32) { return LineXMajor32(p32, 0, 4, 1, 4, -1, -4, 2, 0x7); },
       {0, 1, 6, 7}},
      // (3,3) up to (2,0): error 2dx - dy = -1, diagonal -4, straight 2, going left.
      {"y-major line upwards and left", [](uint16_t* p16, uint32_t*) { return LineYMajor16(p16, 15, 4, -1, -4, -1, -4, 2, 0x7); },
       {15, 11, 6, 2}},
      {"x-major line to the left", [](uint16_t* p16, uint32_t*) { return LineXMajor16(p16, 3, 4, -1, 4, -1, -4, 2, 0x7); },
       {3, 2, 5, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t p16[16] = {};
    uint32_t p32[16] = {};
    EXPECT_EQ(c.draw(p16, p32), 0x7u);
    std::set<int> written;
    for (int i = 0; i < 16; ++i) {
      if (p16[i] || p32[i]) written.insert(i);
    }
    EXPECT_EQ(written, c.pixels);
  }
}
