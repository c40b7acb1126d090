// The integration tests' comparison of a game screenshot with its golden picture: every
// channel within a tolerance, except for at most a count of pixels. A rectangle of the
// screenshot may stand for the whole (a popup over a scene that differs run to run): the
// golden picture then holds that rectangle only. With VORTREK_UPDATE_GOLDEN=1 the
// screenshot (or its rectangle) becomes the new golden picture; a picture that does not
// match is written beside the golden one as <name>.actual.png.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/gpu/gl/tests/golden_compare.h"

namespace golden_tool {

struct Request {
  std::string picture;  // the screenshot (BMP or PNG)
  std::string golden;   // the golden PNG
  int tolerance = 8;    // per channel
  size_t allowed = 32;  // pixels that may differ beyond the tolerance
  bool update = false;  // write the golden picture instead of comparing
  // When set, only this rectangle of the screenshot (pixels, top-left origin) is compared.
  bool cropped = false;
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The tool's exit codes.
inline constexpr int kMatch = 0;
inline constexpr int kMismatch = 1;
inline constexpr int kError = 2;

// The golden picture's name with ".png" replaced by ".actual.png".
inline std::string ActualPath(const std::string& golden) {
  const std::string stem = golden.size() > 4 && golden.compare(golden.size() - 4, 4, ".png") == 0
                               ? golden.substr(0, golden.size() - 4)
                               : golden;
  return stem + ".actual.png";
}

// The rectangle (x, y, width, height) of `image` in `out`; false when it is empty or does
// not lie wholly inside the picture.
inline bool Crop(const gltest::Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                 gltest::Image* out) {
  if (width == 0 || height == 0 || x > image.width || width > image.width - x || y > image.height ||
      height > image.height - y) {
    return false;
  }
  out->width = width;
  out->height = height;
  out->pixels.resize(size_t(width) * height);
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t* from = image.pixels.data() + size_t(y + row) * image.width + x;
    std::copy(from, from + width, out->pixels.begin() + std::ptrdiff_t(size_t(row) * width));
  }
  return true;
}

// Compares (or updates); `message` gets one line saying what was found.
inline int Compare(const Request& r, std::string* message) {
  gltest::Image actual;
  if (!gltest::ReadPng(r.picture, &actual)) {
    *message = "cannot read the picture " + r.picture;
    return kError;
  }
  if (r.cropped) {
    gltest::Image part;
    if (!Crop(actual, r.x, r.y, r.width, r.height, &part)) {
      *message = "the rectangle " + std::to_string(r.width) + "x" + std::to_string(r.height) + " at " +
                 std::to_string(r.x) + "," + std::to_string(r.y) + " does not lie inside the picture of " +
                 std::to_string(actual.width) + "x" + std::to_string(actual.height);
      return kError;
    }
    actual = std::move(part);
  }
  if (r.update) {
    if (!gltest::WritePng(r.golden, actual)) {
      *message = "cannot write " + r.golden;
      return kError;
    }
    *message = "wrote " + r.golden;
    return kMatch;
  }
  gltest::Image golden;
  if (!gltest::ReadPng(r.golden, &golden)) {
    *message = "missing golden picture " + r.golden + " (VORTREK_UPDATE_GOLDEN=1 writes it)";
    return kError;
  }
  const gltest::ImageDifference d = gltest::CompareImages(golden, actual, r.tolerance);
  if (d.sameSize && d.differing <= r.allowed) {
    *message = std::to_string(d.differing) + " pixels differ by more than " + std::to_string(r.tolerance);
    return kMatch;
  }
  const std::string written = ActualPath(r.golden);
  gltest::WritePng(written, actual);
  if (!d.sameSize) {
    *message = "the picture is " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", the golden one " + std::to_string(golden.width) + "x" + std::to_string(golden.height) +
               "; the picture drawn is in " + written;
  } else {
    *message = std::to_string(d.differing) + " pixels differ by more than " + std::to_string(r.tolerance) +
               " (at most " + std::to_string(r.allowed) + " may; worst " + std::to_string(d.worst) +
               ", first at " + std::to_string(d.firstX) + "," + std::to_string(d.firstY) +
               "); the picture drawn is in " + written;
  }
  return kMismatch;
}

}  // namespace golden_tool
