// What platform/gpu/image offers: picture files read from memory (BMP, TGA and DDS by our
// own decoders, PNG through libpng, JPEG through libjpeg), their size and format, and the
// pixel work the engine needs around them: format conversion, colour keys, scaling with a
// box filter, mip-level filtering and block (DXT) decoding and encoding.
//
// Decoding never produces a palette or a 24-bit layout: paletted and grey pictures expand to
// X8R8G8B8 (A8R8G8B8 when the palette carries alpha), 24-bit pictures to X8R8G8B8. Every
// size in a header is checked against the bytes present, in 64-bit arithmetic, before
// anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/gpu_types.h"

namespace gpu {

enum class ImageFileType : uint32_t { kUnknown = 0, kBmp, kTga, kDds, kPng, kJpeg };
const char* ImageFileTypeName(ImageFileType type);

// Pictures larger than this on a side, or holding more pixels in all, are refused.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t{8192} * 8192;

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;      // volume depth: always 1 (volumes and cube maps are refused)
  uint32_t mipLevels = 1;  // levels stored in the file (DDS), else 1
  Format format = Format::kUnknown;  // the format DecodeImage produces
  ImageFileType fileType = ImageFileType::kUnknown;
  // DDS only: bits per pixel as stored (1 for block formats) and the bytes every stored
  // level takes after the 128-byte header, from the header's sizes.
  uint32_t fileBitsPerPixel = 0;
  uint64_t levelBytes = 0;
};

// The file's type from its first bytes (TGA, which has no signature, from a header that
// holds together). kUnknown when it is none of the five.
ImageFileType DetectImageFileType(const void* data, size_t size);

// Size, format and levels of a picture file in memory: kOk, kInvalidCall (damaged or cut
// short) or kNotAvailable (a kind of picture this layer does not read).
Result GetImageInfo(const void* data, size_t size, ImageInfo* out);

// One level of a picture in memory, in `format` with rows `pitch` bytes apart (block
// formats: rows of 4x4 blocks).
struct PixelImage {
  Format format = Format::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> bytes;
};

// Decodes one level (only DDS files have levels above 0) in the format GetImageInfo names.
Result DecodeImage(const void* data, size_t size, uint32_t level, PixelImage* out);

// A rectangle of pixels in memory: a locked surface, a decoded picture. Block formats are
// addressed in whole 4x4 blocks from the pointer.
struct PixelRegion {
  Format format = Format::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;
  const uint8_t* bits = nullptr;
};
struct MutablePixelRegion {
  Format format = Format::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;
  uint8_t* bits = nullptr;
  PixelRegion Const() const { return {format, width, height, pitch, bits}; }
};
PixelRegion RegionOf(const PixelImage& image);
MutablePixelRegion RegionOf(PixelImage* image);

// How a picture is fitted to a target of another size. kNone copies the overlap and makes
// the rest transparent black; kBox averages every source pixel a target pixel covers (the
// filter of mip levels and of halving; enlarging repeats pixels).
enum class ImageFilter : uint32_t { kNone = 0, kBox = 1 };

// Colour keys are 0xAARRGGBB: source pixels equal to the key (compared as A8R8G8B8 after
// reading) become transparent black 0x00000000. 0 is no key.
constexpr uint32_t kNoColorKey = 0;

// Converts, keys and fits `src` into `dst`. Formats that agree, at one size and without a
// key, are copied byte for byte (block formats too). kOk, or kInvalidCall for a format
// this layer cannot read or write.
Result LoadPixels(const MutablePixelRegion& dst, const PixelRegion& src, ImageFilter filter,
                  uint32_t colorKey);

// Decodes level 0 of a picture file and loads it into `dst` as LoadPixels does.
Result LoadPixelsFromFile(const MutablePixelRegion& dst, const void* data, size_t size,
                          ImageFilter filter, uint32_t colorKey);

// Pixels as 0xAARRGGBB, top row first; formats without alpha read as opaque. False for a
// format this layer cannot read.
bool ReadArgb(const PixelRegion& src, std::vector<uint32_t>* out);
// One pixel as 0xAARRGGBB (block formats decode the block around it); 0 when unreadable.
uint32_t ReadArgbPixel(const PixelRegion& src, uint32_t x, uint32_t y);
// Writes width x height pixels of 0xAARRGGBB into `dst` in its format (block formats are
// encoded). False for a format this layer cannot write.
bool WriteArgb(const MutablePixelRegion& dst, const uint32_t* argb);

// Formats this layer reads and writes: every 16- and 32-bit colour format, R8G8B8 and the
// five block formats.
bool IsImageFormat(Format f);

// Block formats: one 4x4 block to 16 pixels of 0xAARRGGBB (row by row) and back. DXT2 and
// DXT4 keep their premultiplied colours as stored.
void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]);
void EncodeBlock(Format format, const uint32_t in[16], uint8_t* block);
uint32_t BlockBytes(Format format);  // 8 for DXT1, 16 for DXT2 to DXT5, 0 otherwise

}  // namespace gpu
