// Picture files in memory: the type from the first bytes, and information and decoding
// handed to the decoder of that type. Also the helpers the decoders share.
#include <bit>
#include <cstring>

#include "platform/gpu/image/image_decoders.h"

namespace gpu {

namespace image_detail {

// The side limits are tested before the product, so the 64-bit multiplication cannot wrap whatever
// a header claims. Both limits count: 16384 x 4096 is exactly kMaxImagePixels and passes, while
// 16384 x 4097 is refused although each side is allowed.
bool AcceptableSize(uint64_t width, uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

void Allocate(PixelImage* out, Format format, uint32_t width, uint32_t height) {
  out->format = format;
  out->width = width;
  out->height = height;
  out->pitch = FormatRowBytes(format, width);
  // assign replaces whatever the vector held, so an image used before keeps no old pixels.
  out->bytes.assign(FormatLevelBytes(format, width, height), 0);
}

Format FormatForMasks(uint32_t bits, const ChannelMasks& m) {
  struct Known {
    uint32_t bits;
    ChannelMasks masks;
    Format format;
  };
  static constexpr Known kKnown[] = {
      {16, {0xF800, 0x07E0, 0x001F, 0}, Format::kR5G6B5},
      {16, {0x7C00, 0x03E0, 0x001F, 0}, Format::kX1R5G5B5},
      {16, {0x7C00, 0x03E0, 0x001F, 0x8000}, Format::kA1R5G5B5},
      {16, {0x0F00, 0x00F0, 0x000F, 0xF000}, Format::kA4R4G4B4},
      {24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, Format::kR8G8B8},
      {32, {0xFF0000, 0x00FF00, 0x0000FF, 0}, Format::kX8R8G8B8},
      {32, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, Format::kA8R8G8B8},
  };
  // All four masks and the bit count must match exactly; alpha alone separates X1R5G5B5 from
  // A1R5G5B5. A layout with red and blue swapped finds no entry, and DdsDecode then converts it
  // pixel by pixel through MaskReader.
  for (const Known& k : kKnown) {
    if (k.bits == bits && k.masks.red == m.red && k.masks.green == m.green &&
        k.masks.blue == m.blue && k.masks.alpha == m.alpha) {
      return k.format;
    }
  }
  return Format::kUnknown;
}

MaskReader::MaskReader(const ChannelMasks& masks) {
  const uint32_t order[4] = {masks.alpha, masks.red, masks.green, masks.blue};
  for (int i = 0; i < 4; ++i) {
    Channel& c = channels_[i];
    c.mask = order[i];
    // An absent channel keeps mask 0, which Argb tests before dividing by max. Going on would
    // shift by 32, the trailing-zero count of 0, which is undefined.
    if (c.mask == 0) continue;
    c.shift = std::countr_zero(c.mask);
    // For the mask 0xF800 the shift is 11 and max is 31, the largest value the channel holds once
    // moved down to bit 0.
    c.max = c.mask >> c.shift;
  }
}

uint32_t MaskReader::Argb(uint32_t value) const {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const Channel& c = channels_[i];
    uint32_t v;
    if (c.mask == 0) {
      // Only a missing alpha reads as 255; a missing colour channel reads as 0.
      v = i == 0 ? 255 : 0;
    } else {
      // Scales 0..max to 0..255, with max / 2 added to round to nearest: 16 of 31 gives (4080 +
      // 15) / 31 = 132. The product needs 64 bits because a wide mask times 255 overflows 32.
      v = static_cast<uint32_t>((uint64_t((value & c.mask) >> c.shift) * 255 + c.max / 2) / c.max);
      if (v > 255) v = 255;  // a mask with holes can read above its span
    }
    out = (out << 8) | v;
  }
  return out;
}

}  // namespace image_detail

ImageFileType DetectImageFileType(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (p == nullptr) return ImageFileType::kUnknown;
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return ImageFileType::kDds;
  if (size >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return ImageFileType::kPng;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFileType::kJpeg;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return ImageFileType::kBmp;
  ImageInfo info;
  // TGA comes last because its test is a whole header parse, not a signature; the formats with a
  // signature must be ruled out first.
  if (image_detail::TgaInfo(p, size, &info) == kOk) return ImageFileType::kTga;
  return ImageFileType::kUnknown;
}

Result GetImageInfo(const void* data, size_t size, ImageInfo* out) {
  if (out == nullptr) return kInvalidCall;
  *out = ImageInfo{};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Stays in force when no decoder is chosen, which includes null data.
  Result r = kNotAvailable;
  switch (DetectImageFileType(data, size)) {
    case ImageFileType::kBmp: r = image_detail::BmpInfo(p, size, out); break;
    case ImageFileType::kTga: r = image_detail::TgaInfo(p, size, out); break;
    case ImageFileType::kDds: r = image_detail::DdsInfo(p, size, out); break;
    case ImageFileType::kPng: r = image_detail::PngInfo(p, size, out); break;
    case ImageFileType::kJpeg: r = image_detail::JpegInfo(p, size, out); break;
    case ImageFileType::kUnknown: break;
  }
  if (Failed(r)) *out = ImageInfo{};
  return r;
}

Result DecodeImage(const void* data, size_t size, uint32_t level, PixelImage* out) {
  if (out == nullptr) return kInvalidCall;
  *out = PixelImage{};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const ImageFileType type = DetectImageFileType(data, size);
  // An unrecognised file with a nonzero level therefore gives kInvalidCall, not kNotAvailable. For
  // DDS the upper bound is checked in DdsDecode, against the header's level count.
  if (level != 0 && type != ImageFileType::kDds) return kInvalidCall;
  Result r = kNotAvailable;
  switch (type) {
    case ImageFileType::kBmp: r = image_detail::BmpDecode(p, size, out); break;
    case ImageFileType::kTga: r = image_detail::TgaDecode(p, size, out); break;
    case ImageFileType::kDds: r = image_detail::DdsDecode(p, size, level, out); break;
    case ImageFileType::kPng: r = image_detail::PngDecode(p, size, out); break;
    case ImageFileType::kJpeg: r = image_detail::JpegDecode(p, size, out); break;
    case ImageFileType::kUnknown: break;
  }
  // A decoder may fail after allocating, so the caller gets an empty image rather than a partly
  // filled one.
  if (Failed(r)) *out = PixelImage{};
  return r;
}

}  // namespace gpu
