/*
 * Paints each frame into its own BGRA buffer, computing every pixel from its column, row and frame
 * number alone.
 */
#include "tools/lib/demo_movie.h"

#include <cstddef>
#include <utility>

namespace demo_movie {

std::vector<std::vector<uint8_t>> StripeFrames(int width, int height, int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        // In the intro's last frame, f = 23, this covers columns 46 to 53; past the width the
        // stripe just leaves the picture.
        const bool stripe = x >= f * 2 && x < f * 2 + 8;
        p[0] = stripe ? uint8_t(kStripe & 0xFF) : 120;                                  // blue
        // The intro's 32 rows reach 51; from row 236 the byte wraps to 0.
        p[1] = stripe ? uint8_t((kStripe >> 8) & 0xFF) : static_cast<uint8_t>(20 + y);  // green
        p[2] = stripe ? uint8_t(kStripe >> 16) : 20;                                    // red
        p[3] = 255;
      }
    }
    frames.push_back(std::move(px));
  }
  return frames;
}

}  // namespace demo_movie
