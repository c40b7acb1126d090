// Cursor file decoding. The file is an icon directory (reserved 0, type 2, image count)
// followed by 16-byte entries (width, height, colour count, reserved, hot spot x and y,
// payload size, payload offset); only the first image is used. A bitmap payload is a
// bitmap info header, an optional palette, the colour rows and a 1-bit AND mask, both
// stored bottom row first with rows padded to 4 bytes; the header's height counts both.
#include "platform/window/cursor_file.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace wnd {
namespace {

constexpr uint16_t kCursorType = 2;
constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

bool DecodePng(const uint8_t* p, size_t size, CursorImage* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, p, size)) {
    if (error != nullptr) *error = std::string("bad PNG image: ") + image.message;
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxCursorSide ||
      image.height > kMaxCursorSide) {
    png_image_free(&image);
    return Fail(error, "PNG image size out of range");
  }
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
    if (error != nullptr) *error = std::string("bad PNG image: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// One colour-row pixel as B, G, R, A (A only meaningful at 32 bits).
void ReadPixel(const uint8_t* row, int x, int bits, const uint8_t* palette, uint32_t paletteCount,
               uint8_t bgra[4]) {
  uint32_t index = 0;
  switch (bits) {
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
    case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu; break;
    case 8: index = row[x]; break;
    case 24:
      bgra[0] = row[x * 3];
      bgra[1] = row[x * 3 + 1];
      bgra[2] = row[x * 3 + 2];
      bgra[3] = 0;
      return;
    default:  // 32
      std::memcpy(bgra, row + x * 4, 4);
      return;
  }
  if (index < paletteCount) {
    std::memcpy(bgra, palette + index * 4, 3);
  } else {
    bgra[0] = bgra[1] = bgra[2] = 0;  // an index past a short palette reads as black
  }
  bgra[3] = 0;
}

bool DecodeBitmap(const uint8_t* p, size_t size, CursorImage* out, std::string* error) {
  if (size < kInfoHeaderSize) return Fail(error, "bitmap header cut short");
  const uint32_t headerSize = Le32(p);
  const int32_t width = static_cast<int32_t>(Le32(p + 4));
  const int32_t doubledHeight = static_cast<int32_t>(Le32(p + 8));
  const uint16_t planes = Le16(p + 12);
  const uint16_t bits = Le16(p + 14);
  const uint32_t compression = Le32(p + 16);
  const uint32_t colorsUsed = Le32(p + 32);

  if (headerSize < kInfoHeaderSize || headerSize > size) return Fail(error, "bad bitmap header size");
  if (planes != 1) return Fail(error, "bitmap must have one plane");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return Fail(error, "unsupported bit depth");
  }
  if (compression != kCompressionNone) return Fail(error, "compressed bitmaps are not supported");
  // The stored height covers the colour rows and the mask; a top-down (negative) height
  // is not a valid cursor.
  if (width <= 0 || width > kMaxCursorSide) return Fail(error, "bitmap width out of range");
  if (doubledHeight <= 0 || (doubledHeight & 1) != 0 || doubledHeight / 2 > kMaxCursorSide) {
    return Fail(error, "bitmap height out of range");
  }
  const int height = doubledHeight / 2;

  uint64_t paletteCount = 0;
  if (bits <= 8) {
    const uint64_t maxColors = 1ull << bits;
    paletteCount = colorsUsed == 0 ? maxColors : colorsUsed;
    if (paletteCount > maxColors) return Fail(error, "palette larger than the bit depth allows");
  } else {
    // True-colour bitmaps may carry an optional palette; it is skipped.
    paletteCount = colorsUsed;
  }
  const uint64_t colorStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  const uint64_t paletteOffset = headerSize;
  const uint64_t colorOffset = paletteOffset + paletteCount * 4;
  const uint64_t maskOffset = colorOffset + colorStride * height;
  const uint64_t end = maskOffset + maskStride * height;
  if (end > size) return Fail(error, "bitmap data cut short");

  const uint8_t* palette = p + paletteOffset;
  out->width = width;
  out->height = height;
  out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);

  // A 32-bit picture whose alpha bytes are all 0 is an old-style one: the mask decides.
  bool useAlpha = false;
  if (bits == 32) {
    for (int r = 0; r < height && !useAlpha; ++r) {
      const uint8_t* row = p + colorOffset + colorStride * r;
      for (int x = 0; x < width; ++x) {
        if (row[x * 4 + 3] != 0) {
          useAlpha = true;
          break;
        }
      }
    }
  }

  for (int r = 0; r < height; ++r) {
    const uint8_t* colorRow = p + colorOffset + colorStride * r;
    const uint8_t* maskRow = p + maskOffset + maskStride * r;
    uint8_t* dst = out->rgba.data() + static_cast<size_t>(height - 1 - r) * width * 4;
    for (int x = 0; x < width; ++x) {
      uint8_t bgra[4];
      ReadPixel(colorRow, x, bits, palette, static_cast<uint32_t>(paletteCount), bgra);
      uint8_t* px = dst + x * 4;
      px[0] = bgra[2];
      px[1] = bgra[1];
      px[2] = bgra[0];
      if (useAlpha) {
        px[3] = bgra[3];
        continue;
      }
      const bool maskSet = ((maskRow[x >> 3] >> (7 - (x & 7))) & 1u) != 0;
      if (!maskSet) {
        px[3] = 255;
      } else if (bgra[0] == 0 && bgra[1] == 0 && bgra[2] == 0) {
        px[3] = 0;  // transparent
      } else {
        // A pixel that inverts the screen; colour cursors cannot invert, so it is drawn
        // opaque black, which keeps outlines visible on light backgrounds.
        px[0] = px[1] = px[2] = 0;
        px[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

bool ReadCursorFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error) {
  if (data == nullptr || out == nullptr || size < kDirHeaderSize) {
    return Fail(error, "file too short for a cursor directory");
  }
  if (Le16(data) != 0 || Le16(data + 2) != kCursorType) return Fail(error, "not a cursor file");
  const uint16_t count = Le16(data + 4);
  if (count == 0) return Fail(error, "cursor file holds no image");
  if (static_cast<uint64_t>(count) * kDirEntrySize > size - kDirHeaderSize) {
    return Fail(error, "cursor directory cut short");
  }
  const uint8_t* entry = data + kDirHeaderSize;
  const uint16_t hotX = Le16(entry + 4);
  const uint16_t hotY = Le16(entry + 6);
  const uint32_t payloadSize = Le32(entry + 8);
  const uint32_t payloadOffset = Le32(entry + 12);
  if (payloadOffset > size || payloadSize > size - payloadOffset || payloadSize == 0) {
    return Fail(error, "cursor image lies outside the file");
  }
  const uint8_t* payload = data + payloadOffset;

  CursorImage image;
  const bool isPng = payloadSize >= sizeof(kPngSignature) &&
                     std::memcmp(payload, kPngSignature, sizeof(kPngSignature)) == 0;
  const bool ok = isPng ? DecodePng(payload, payloadSize, &image, error)
                        : DecodeBitmap(payload, payloadSize, &image, error);
  if (!ok) return false;
  // A hot spot outside the picture is moved onto its nearest edge pixel.
  image.hotX = std::min<int>(hotX, image.width - 1);
  image.hotY = std::min<int>(hotY, image.height - 1);
  *out = std::move(image);
  return true;
}

}  // namespace wnd
