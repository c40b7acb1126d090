// Writers of picture files for the demo installation and the tests: BMP, TGA and DDS
// (uncompressed layouts and DXT1 to DXT5), PNG through libpng and JPEG through libjpeg.
// Pictures are given as 0xAARRGGBB pixels, top row first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"

struct ArgbPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;

  ArgbPicture() = default;
  ArgbPicture(uint32_t w, uint32_t h, uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t& At(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The picture halved with a 2x2 box filter (sides not below 1).
ArgbPicture HalvePicture(const ArgbPicture& picture);
// The picture and `levels` - 1 halvings of it.
std::vector<ArgbPicture> MipChain(const ArgbPicture& picture, uint32_t levels);

// BMP of 8 (a palette of the picture's colours; empty result when it has more than 256),
// 16 (X1R5G5B5), 24 or 32 (X8R8G8B8) bits, bottom-up, 40-byte information header.
std::vector<uint8_t> WriteBmp(const ArgbPicture& picture, int bits);

// TGA true colour of 16 (with the alpha bit), 24 or 32 bits (with 8 alpha bits), plain or
// run-length encoded, bottom-up unless `topDown`.
std::vector<uint8_t> WriteTga(const ArgbPicture& picture, int bits, bool rle, bool topDown = false);

// DDS holding the given levels (largest first) in `format`: R5G6B5, X1R5G5B5, A1R5G5B5,
// A4R4G4B4, R8G8B8, X8R8G8B8, A8R8G8B8 or DXT1 to DXT5. Empty for another format.
std::vector<uint8_t> WriteDds(const std::vector<ArgbPicture>& levels, gpu::Format format);

// PNG with or without its alpha channel.
std::vector<uint8_t> WritePng(const ArgbPicture& picture, bool alpha);

// Baseline JPEG of the given quality (1 to 100).
std::vector<uint8_t> WriteJpeg(const ArgbPicture& picture, int quality);
