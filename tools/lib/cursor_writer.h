// Writer of cursor files (.cur) for the demo installation and the tests: one image, as a
// bitmap of 1, 4, 8, 24 or 32 bits with its AND mask, or as a PNG picture.
#pragma once

#include <cstdint>
#include <vector>

struct CursorBitmapDesc {
  int width = 32;
  int height = 32;
  int bits = 32;       // 1, 4, 8, 24 or 32
  int hotX = 0;
  int hotY = 0;
  // Palette entries as 0xAARRGGBB (alpha ignored), used at 1, 4 and 8 bits; an empty
  // palette is written as the full 2^bits entries of black ("colours used" 0).
  std::vector<uint32_t> palette;
  // One value per pixel, top row first: a palette index at 1 to 8 bits, 0xAARRGGBB at
  // 24 and 32 bits (alpha stored only at 32 bits).
  std::vector<uint32_t> pixels;
  // One value per pixel, top row first: non-zero sets the AND-mask bit. Empty: all clear.
  std::vector<uint8_t> mask;
};

// The whole .cur file for a bitmap image.
std::vector<uint8_t> WriteCursorBitmap(const CursorBitmapDesc& image);

// The whole .cur file around a PNG picture made from 0xAARRGGBB pixels (top row first).
std::vector<uint8_t> WriteCursorPng(int width, int height, int hotX, int hotY,
                                    const std::vector<uint32_t>& argb);
