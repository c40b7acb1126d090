// The voice's view of a WAV image: where its PCM frames are and how they are laid out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snd {

struct PcmImage {
  const uint8_t* data = nullptr;  // first frame
  uint32_t frames = 0;            // whole frames in the data (a trailing part frame is dropped)
  uint16_t channels = 0;          // 1 or 2
  uint16_t bits = 0;              // 8 (unsigned) or 16 (signed, little-endian)
  uint32_t rate = 0;              // native frames per second
  uint32_t FrameBytes() const { return uint32_t{channels} * bits / 8; }
};

// Reads an image that plays: PCM, 8 or 16 bits, 1 or 2 channels, a rate of at least 1 Hz,
// at least one whole frame.
// False for every other image.
bool ReadPcmImage(const void* image, size_t size, PcmImage* out);

}  // namespace snd
