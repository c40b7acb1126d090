// The demo's movie pictures: a stripe eight columns wide sweeping across a dark blue field,
// two columns a frame. The generator writes the intro from them; tests write movies of
// other sizes and lengths the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace demo_movie {

// The intro's size, length and rate.
inline constexpr int kWidth = 64, kHeight = 32, kFrames = 24, kFps = 12;
// The stripe's colour (0xRRGGBB); the field is red 20, green 20 + row, blue 120.
inline constexpr uint32_t kStripe = 0xF0C828;

// `count` frames of width x height BGRA pixels, top row first; frame f's stripe covers
// columns 2 f to 2 f + 7.
std::vector<std::vector<uint8_t>> StripeFrames(int width, int height, int count);

}  // namespace demo_movie
