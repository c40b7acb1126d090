// Golden images for the OpenGL back end's drawing tests: a frame read back from the back
// buffer is compared with a PNG stored beside the tests (platform/gpu/gl/tests/golden/),
// channel by channel within a small tolerance. With VORTREK_UPDATE_GOLDEN=1 in the
// environment the frame is written as the new golden image instead. A frame that does
// not match is written into the build folder as <name>.actual.png for inspection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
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

// Reads a PNG as opaque 0xFFRRGGBB pixels; false when the file is missing or bad.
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

// Compares a frame with <folder>/<name>.png (folder relative to the source tree): every
// channel within `tolerance`, except for at most `outliers` pixels (edges that a driver may
// rasterise a step differently).
inline void ExpectMatchesGoldenIn(const std::string& folder, const std::string& name, const Image& actual,
                                  int tolerance = 3, size_t outliers = 16) {
  const std::string path = std::string(VORTREK_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
  const char* update = std::getenv("VORTREK_UPDATE_GOLDEN");
  if (update && update[0] == '1') {
    ASSERT_TRUE(WritePng(path, actual)) << path;
    return;
  }
  Image golden;
  ASSERT_TRUE(ReadPng(path, &golden)) << "missing golden image " << path
                                      << " (VORTREK_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(golden.width, actual.width) << name;
  ASSERT_EQ(golden.height, actual.height) << name;
  size_t bad = 0;
  int worst = 0;
  uint32_t firstX = 0, firstY = 0;
  for (size_t i = 0; i < golden.pixels.size(); ++i) {
    int diff = 0;
    for (int shift : {16, 8, 0}) {
      const int a = int((golden.pixels[i] >> shift) & 0xFF);
      const int b = int((actual.pixels[i] >> shift) & 0xFF);
      diff = std::max(diff, std::abs(a - b));
    }
    if (diff > tolerance) {
      if (bad == 0) {
        firstX = uint32_t(i % golden.width);
        firstY = uint32_t(i / golden.width);
      }
      ++bad;
      worst = std::max(worst, diff);
    }
  }
  if (bad > outliers) {
    const std::string written = std::string(VORTREK_BINARY_DIR) + "/" + name + ".actual.png";
    WritePng(written, actual);
    ADD_FAILURE() << name << ": " << bad << " pixels differ by more than " << tolerance
                  << " (worst " << worst << ", first at " << firstX << "," << firstY
                  << "); the frame drawn is in " << written;
  }
}

// The OpenGL back end's own golden images.
inline void ExpectMatchesGolden(const std::string& name, const Image& actual, int tolerance = 3,
                                size_t outliers = 16) {
  ExpectMatchesGoldenIn(kGlGoldenFolder, name, actual, tolerance, outliers);
}

}  // namespace gltest
