// Values the material texture stages take from their setters: the alpha level's factor and
// the stage colour from a percentage.
#pragma once

#include <cmath>
#include <cstdint>

// Alpha levels 0 to 3 give 191, 127, 63 and 0; any other level gives 191.
inline uint32_t TextureStageAlphaLevel(int level) {
  switch (level) {
    case 1: return 127;
    case 2: return 63;
    case 3: return 0;
    default: return 191;
  }
}

// Every byte of the colour becomes round(percent x 2.55), percent clamped to 0..100
// (50 gives 128: 127.5 rounds up).
inline uint32_t TextureStageColorFromPercent(float percent) {
  if (!(percent > 0.0f)) percent = 0.0f;
  if (percent > 100.0f) percent = 100.0f;
  // x 255 / 100 rather than x 2.55, which is not exact in binary and would round 50 down.
  const uint32_t b = static_cast<uint32_t>(std::lround(static_cast<double>(percent) * 255.0 / 100.0));
  return b << 24 | b << 16 | b << 8 | b;
}
