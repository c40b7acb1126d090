// Golden images for the OpenGL back end's drawing tests: a frame read back from the back
// buffer is compared with a PNG stored beside the tests (platform/gpu/gl/tests/golden/),
// channel by channel within a small tolerance. With VORTREK_UPDATE_GOLDEN=1 in the
// environment the frame is written as the new golden image instead. A frame that does
// not match is written into the build folder as <name>.actual.png for inspection.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace gltest {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

inline constexpr char kGlGoldenFolder[] = "platform/gpu/gl/tests/golden";

// Writes an RGB PNG (alpha is not compared: the back buffer has none).
inline bool WritePng(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = uint8_t(image.pixels[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(image.pixels[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(image.pixels[i]);
  }
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Reads a PNG as opaque 0xFFRRGGBB pixels; false when the file is missing or bad.
inline bool ReadPng(const std::string& path, Image* out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  if (png.width > 4096 || png.height > 4096) {
    png_image_free(&png);
    return false;
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
  out->width = png.width;
  out->height = png.height;
  out->pixels.resize(size_t(png.width) * png.height);
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    out->pixels[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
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
