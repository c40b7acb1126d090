// The picture decoders behind image.h, one per file type, and the pieces they share.
// Each Info function reads only the header; each Decode function produces level pixels in
// the format its Info names. Both check every size against the bytes present.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gpu/image/image.h"

namespace gpu::image_detail {

Result BmpInfo(const uint8_t* data, size_t size, ImageInfo* out);
Result BmpDecode(const uint8_t* data, size_t size, PixelImage* out);
Result TgaInfo(const uint8_t* data, size_t size, ImageInfo* out);
Result TgaDecode(const uint8_t* data, size_t size, PixelImage* out);
Result DdsInfo(const uint8_t* data, size_t size, ImageInfo* out);
Result DdsDecode(const uint8_t* data, size_t size, uint32_t level, PixelImage* out);
Result PngInfo(const uint8_t* data, size_t size, ImageInfo* out);
Result PngDecode(const uint8_t* data, size_t size, PixelImage* out);
Result JpegInfo(const uint8_t* data, size_t size, ImageInfo* out);
Result JpegDecode(const uint8_t* data, size_t size, PixelImage* out);

// True when a picture of that size may be decoded (sides 1..kMaxImageSide, pixels within
// kMaxImagePixels).
bool AcceptableSize(uint64_t width, uint64_t height);

// Fills the information every decoder reports.
inline void SetInfo(ImageInfo* out, ImageFileType type, uint32_t width, uint32_t height, Format format) {
  out->fileType = type;
  out->width = width;
  out->height = height;
  out->format = format;
}

// Sizes `out` for width x height in `format` (tight rows) and clears it.
void Allocate(PixelImage* out, Format format, uint32_t width, uint32_t height);

// Channels given by bit masks (BMP bit fields, DDS pixel formats).
struct ChannelMasks {
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The layer format that stores pixels of `bits` with these masks as they are (R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, X8R8G8B8, A8R8G8B8, R8G8B8), or kUnknown.
Format FormatForMasks(uint32_t bits, const ChannelMasks& masks);

// Reads any mask layout as 0xAARRGGBB; a missing alpha mask reads as opaque.
class MaskReader {
 public:
  explicit MaskReader(const ChannelMasks& masks);
  uint32_t Argb(uint32_t value) const;
  bool HasAlpha() const { return channels_[0].mask != 0; }

 private:
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
  };
  Channel channels_[4];  // alpha, red, green, blue
};

inline uint32_t LoadLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t LoadLe32(const uint8_t* p) {
  return LoadLe24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace gpu::image_detail
