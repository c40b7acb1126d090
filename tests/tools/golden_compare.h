// The integration tests' comparison of a game screenshot with its golden picture: every
// channel within a tolerance, except for at most a count of pixels. With
// VORTREK_UPDATE_GOLDEN=1 the screenshot becomes the new golden picture; a picture that
// does not match is written beside the golden one as <name>.actual.png.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/gpu/gl/tests/golden_compare.h"

namespace golden_tool {

struct Request {
  std::string picture;  // the screenshot (BMP or PNG)
  std::string golden;   // the golden PNG
  int tolerance = 8;    // per channel
  size_t allowed = 32;  // pixels that may differ beyond the tolerance
  bool update = false;  // write the golden picture instead of comparing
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

// Compares (or updates); `message` gets one line saying what was found.
inline int Compare(const Request& r, std::string* message) {
  gltest::Image actual;
  if (!gltest::ReadPng(r.picture, &actual)) {
    *message = "cannot read the picture " + r.picture;
    return kError;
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
