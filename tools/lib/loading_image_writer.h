// Minimal picture writers for the loading screens of the demo installation and the tests:
// uncompressed 32-bit TGA with alpha, and baseline JPEG through libjpeg.
#pragma once

#include <cstdint>
#include <vector>

// A TGA file (image type 2, 32 bits with 8 alpha bits, top row first) of 0xAARRGGBB
// pixels given top row first. Empty when the size is not 1..65535 or the pixels do not
// fill it.
std::vector<uint8_t> WriteTga32(int width, int height, const std::vector<uint32_t>& argb);

// A baseline JPEG file of the colour of 0xAARRGGBB pixels (alpha dropped), top row first,
// at a quality of 1..100. Empty on failure.
std::vector<uint8_t> WriteJpeg(int width, int height, const std::vector<uint32_t>& argb,
                               int quality = 90);
