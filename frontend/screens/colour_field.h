// The paint shop's colour field: hue across (red, yellow, green, cyan, blue, magenta and back
// to red, left to right) and lightness down (white at the top, the full hue in the middle,
// black at the bottom). The picture of the field and the colour a click picks from it come
// from this one function, so the pick needs no read-back of the picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The colour (0xFFRRGGBB) at (u, v), both 0..1 from the field's top-left; values outside are
// taken as the nearest edge.
inline uint32_t ColourFieldAt(double u, double v) {
  u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
  v = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
  const double h = u * 6.0;
  const int sector = std::min(static_cast<int>(h), 5);
  const double f = h - sector;
  double rgb[3] = {};
  switch (sector) {
    case 0: rgb[0] = 1; rgb[1] = f; rgb[2] = 0; break;
    case 1: rgb[0] = 1 - f; rgb[1] = 1; rgb[2] = 0; break;
    case 2: rgb[0] = 0; rgb[1] = 1; rgb[2] = f; break;
    case 3: rgb[0] = 0; rgb[1] = 1 - f; rgb[2] = 1; break;
    case 4: rgb[0] = f; rgb[1] = 0; rgb[2] = 1; break;
    default: rgb[0] = 1; rgb[1] = 0; rgb[2] = 1 - f; break;
  }
  uint32_t colour = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    // Upper half: from white to the hue; lower half: from the hue to black.
    const double value = v < 0.5 ? 1.0 + (rgb[c] - 1.0) * (v * 2.0) : rgb[c] * (2.0 - v * 2.0);
    const auto byte = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    colour |= byte << (16 - 8 * c);
  }
  return colour;
}
