// Reader for cursor files (.cur): an icon directory of type 2 whose first image is a
// device-independent bitmap (1, 4, 8, 24 or 32 bits, with its AND mask) or a PNG picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wnd {

// A decoded cursor picture: top row first, 4 bytes per pixel in R, G, B, A order
// (straight alpha).
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint8_t> rgba;
};

// Cursor pictures larger than this on either side are refused.
constexpr int kMaxCursorSide = 256;

// Decodes the first image of a cursor file. Every size and offset is checked against the
// bytes given; on failure returns false and says why in `error` (when given).
bool ReadCursorFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error);

}  // namespace wnd
