// Golden images for the OpenGL back end's drawing tests: a frame read back from the back
// buffer is compared with a PNG stored beside the tests (platform/gpu/gl/tests/golden/),
// channel by channel within a small tolerance. With VORTREK_UPDATE_GOLDEN=1 in the
// environment the frame is written as the new golden image instead. A frame that does
// not match is written into the build folder as <name>.actual.png for inspection.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gpu/gl/tests/golden_compare.h"

namespace gltest {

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
  const ImageDifference d = CompareImages(golden, actual, tolerance);
  if (d.differing > outliers) {
    const std::string written = std::string(VORTREK_BINARY_DIR) + "/" + name + ".actual.png";
    WritePng(written, actual);
    ADD_FAILURE() << name << ": " << d.differing << " pixels differ by more than " << tolerance
                  << " (worst " << d.worst << ", first at " << d.firstX << "," << d.firstY
                  << "); the frame drawn is in " << written;
  }
}

// The OpenGL back end's own golden images.
inline void ExpectMatchesGolden(const std::string& name, const Image& actual, int tolerance = 3,
                                size_t outliers = 16) {
  ExpectMatchesGoldenIn(kGlGoldenFolder, name, actual, tolerance, outliers);
}

}  // namespace gltest
