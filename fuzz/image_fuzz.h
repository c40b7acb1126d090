// Shared body of the picture-decoder fuzz targets: a decoder's information and its pixels
// must agree, and what it produced must convert and scale without reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/image/image.h"

namespace image_fuzz {

// Pictures larger than this are only checked for their information (decoding big noise
// adds time, not coverage).
constexpr uint64_t kMaxDecodedPixels = 1u << 20;

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

using InfoFn = gpu::Result (*)(const uint8_t*, size_t, gpu::ImageInfo*);
using DecodeFn = gpu::Result (*)(const uint8_t*, size_t, gpu::PixelImage*);

inline void CheckDecoded(const gpu::ImageInfo& info, const gpu::PixelImage& image) {
  Check(image.width == info.width && image.height == info.height && image.format == info.format);
  Check(image.bytes.size() == gpu::FormatLevelBytes(image.format, image.width, image.height));
  std::vector<uint32_t> argb;
  Check(gpu::ReadArgb(gpu::RegionOf(image), &argb));
  // Halve into a 16-bit target with the default key, as a texture load would.
  gpu::PixelImage half;
  half.format = gpu::Format::kA1R5G5B5;
  half.width = image.width > 1 ? image.width / 2 : 1;
  half.height = image.height > 1 ? image.height / 2 : 1;
  half.pitch = gpu::FormatRowBytes(half.format, half.width);
  half.bytes.resize(gpu::FormatLevelBytes(half.format, half.width, half.height));
  Check(gpu::LoadPixels(gpu::RegionOf(&half), gpu::RegionOf(image), gpu::ImageFilter::kBox, 0xFFFF00FF) == gpu::kOk);
}

inline int Run(const uint8_t* data, size_t size, InfoFn info, DecodeFn decode) {
  gpu::ImageInfo header;
  const gpu::Result r = info(data, size, &header);
  if (gpu::Failed(r)) return 0;
  Check(header.width >= 1 && header.height >= 1 && header.width <= gpu::kMaxImageSide &&
        header.height <= gpu::kMaxImageSide);
  if (uint64_t(header.width) * header.height > kMaxDecodedPixels) return 0;
  gpu::PixelImage image;
  if (gpu::Failed(decode(data, size, &image))) {
    return 0;
  }
  CheckDecoded(header, image);
  return 0;
}

}  // namespace image_fuzz
