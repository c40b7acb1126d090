// Pictures compared with golden pictures, without a test framework: the reading and
// writing of the pictures and the count of pixels that differ beyond a tolerance. The
// drawing tests' golden images (golden_image.h) and the game's screenshot comparison of
// the integration tests (tests/tools/golden_compare.cpp) share them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gpu/image/image.h"
#include "tools/lib/image_writer.h"

namespace gltest {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

inline constexpr char kGlGoldenFolder[] = "platform/gpu/gl/tests/golden";

// Writes an RGB PNG (alpha is not compared: the back buffer has none).
inline bool WritePng(const std::string& path, const Image& image) {
  ArgbPicture picture(image.width, image.height);
  picture.pixels = image.pixels;
  const std::vector<uint8_t> png = ::WritePng(picture, false);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return !png.empty() && out.good();
}

// Reads a picture (PNG, or any other the image layer decodes to 32 bits a pixel, such as
// the game's BMP screenshots) as opaque 0xFFRRGGBB pixels; false when the file is missing
// or bad.
inline bool ReadPng(const std::string& path, Image* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gpu::PixelImage decoded;
  if (gpu::DecodeImage(file.data(), file.size(), 0, &decoded) != gpu::kOk) return false;
  if (decoded.format != gpu::Format::kX8R8G8B8 && decoded.format != gpu::Format::kA8R8G8B8) return false;
  out->width = decoded.width;
  out->height = decoded.height;
  out->pixels.resize(size_t(decoded.width) * decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y) {
    const uint8_t* row = decoded.bytes.data() + size_t(y) * decoded.pitch;
    for (uint32_t x = 0; x < decoded.width; ++x) {
      const uint8_t* p = row + size_t(x) * 4;  // blue, green, red, alpha
      out->pixels[size_t(y) * decoded.width + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return true;
}

// How far a picture lies from its golden one: the pixels with a channel (red, green or blue)
// more than the tolerance apart, the largest difference and the first such pixel.
struct ImageDifference {
  bool sameSize = true;
  size_t differing = 0;
  int worst = 0;
  uint32_t firstX = 0;
  uint32_t firstY = 0;
};

inline ImageDifference CompareImages(const Image& golden, const Image& actual, int tolerance) {
  ImageDifference d;
  if (golden.width != actual.width || golden.height != actual.height ||
      golden.pixels.size() != actual.pixels.size()) {
    d.sameSize = false;
    return d;
  }
  for (size_t i = 0; i < golden.pixels.size(); ++i) {
    int diff = 0;
    for (int shift : {16, 8, 0}) {
      const int a = int((golden.pixels[i] >> shift) & 0xFF);
      const int b = int((actual.pixels[i] >> shift) & 0xFF);
      diff = std::max(diff, std::abs(a - b));
    }
    if (diff > tolerance) {
      if (d.differing == 0) {
        d.firstX = uint32_t(i % golden.width);
        d.firstY = uint32_t(i / golden.width);
      }
      ++d.differing;
      d.worst = std::max(d.worst, diff);
    }
  }
  return d;
}

}  // namespace gltest
