// Golden images for the 2D layer's drawing tests (overlay polygons, fonts, the message log
// and the frame-rate read-out), compared as the OpenGL back end's drawing tests compare
// theirs; the images stand in each test's own golden/ folder.
#pragma once

#include <string>

#include "platform/gpu/gl/tests/golden_image.h"

namespace golden {

using Frame = gltest::Image;

// Compares `actual` with <folder>/<name>.png (folder relative to the source tree).
inline void ExpectMatches(const std::string& folder, const std::string& name, const Frame& actual, int tolerance = 3,
                          size_t outliers = 16) {
  gltest::ExpectMatchesGoldenIn(folder, name, actual, tolerance, outliers);
}

}  // namespace golden
