// Golden images for the 2D layer's drawing tests (overlay polygons, fonts, the message log
// and the frame-rate read-out): a frame read back from the OpenGL back buffer is compared
// with a PNG stored in the test's golden/ folder, channel by channel within a tolerance.
// VORTREK_UPDATE_GOLDEN=1 writes the frame as the new golden image instead; a frame that
// does not match is written into the build folder as <name>.actual.png.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace golden {

struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

inline bool WritePng(const std::string& path, const Frame& frame) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = frame.width;
  png.height = frame.height;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(size_t(frame.width) * frame.height * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    rgb[i * 3] = uint8_t(frame.pixels[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(frame.pixels[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(frame.pixels[i]);
  }
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, Frame* out) {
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

// Compares `actual` with <folder>/<name>.png (folder relative to the source tree): every
// channel within `tolerance`, except for at most `outliers` pixels (edges a driver may
// rasterise a step differently).
inline void ExpectMatches(const std::string& folder, const std::string& name, const Frame& actual, int tolerance = 3,
                          size_t outliers = 16) {
  const std::string path = std::string(VORTREK_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
  const char* update = std::getenv("VORTREK_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    ASSERT_TRUE(WritePng(path, actual)) << path;
    return;
  }
  Frame golden;
  ASSERT_TRUE(ReadPng(path, &golden)) << "missing golden image " << path << " (VORTREK_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(golden.width, actual.width) << name;
  ASSERT_EQ(golden.height, actual.height) << name;
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < golden.pixels.size(); ++i) {
    int diff = 0;
    for (int shift : {16, 8, 0}) {
      diff = std::max(diff, std::abs(int((golden.pixels[i] >> shift) & 0xFF) - int((actual.pixels[i] >> shift) & 0xFF)));
    }
    if (diff > tolerance) {
      ++bad;
      worst = std::max(worst, diff);
    }
  }
  if (bad > outliers) {
    const std::string written = std::string(VORTREK_BINARY_DIR) + "/" + name + ".actual.png";
    WritePng(written, actual);
    ADD_FAILURE() << name << ": " << bad << " pixels differ by more than " << tolerance << " (worst " << worst
                  << "); the frame drawn is in " << written;
  }
}

}  // namespace golden
