// Cursor file writer: icon directory of type 2, one entry, then the image payload.
#include "tools/lib/cursor_writer.h"

#include <png.h>

#include <cstdlib>

#include "engine/util/byte_io.h"

namespace {

// The 6-byte directory header plus its single 16-byte entry. The payload follows directly, so this
// sum, 22, is also the image offset stored in the entry.
constexpr uint32_t kDirSize = 6 + 16;

// Puts the directory in front of a finished payload, bitmap or PNG alike. The fields are
// positional, so their order and widths must stay as they are.
std::vector<uint8_t> Wrap(int width, int height, int colorCount, int hotX, int hotY,
                          const std::vector<uint8_t>& payload) {
  ByteWriter w;
  w.U16(0);  // reserved
  w.U16(2);  // cursor
  w.U16(1);  // one image
  // The size fields are one byte each, and 0 stands for 256; larger images are also stored as 0.
  w.U8(static_cast<uint8_t>(width >= 256 ? 0 : width));
  w.U8(static_cast<uint8_t>(height >= 256 ? 0 : height));
  w.U8(static_cast<uint8_t>(colorCount));
  w.U8(0);
  w.U16(static_cast<uint16_t>(hotX));
  w.U16(static_cast<uint16_t>(hotY));
  w.U32(static_cast<uint32_t>(payload.size()));
  w.U32(kDirSize);
  w.Raw(payload.data(), payload.size());
  return w.Bytes();
}

}  // namespace

std::vector<uint8_t> WriteCursorBitmap(const CursorBitmapDesc& image) {
  const int w = image.width, h = image.height, bits = image.bits;
  const bool paletted = bits <= 8;
  // An empty palette still takes up its full table, 16 entries at 4 bits, so the pixel rows start
  // where a reader expects them.
  const uint32_t paletteCount = paletted ? (image.palette.empty() ? (1u << bits) : image.palette.size()) : 0;
  // Rows are padded to whole 4-byte units. At 17 pixels of 24 bits, 408 bits round up to 13 units,
  // or 52 bytes; the mask row of 17 bits takes 4.
  const size_t colorStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;

  ByteWriter p;
  p.U32(40);
  p.I32(w);
  // The header's height counts the colour rows and the mask rows together, so a 32-pixel cursor
  // stores 64.
  p.I32(h * 2);
  p.U16(1);
  p.U16(static_cast<uint16_t>(bits));
  p.U32(0);  // no compression
  p.U32(static_cast<uint32_t>((colorStride + maskStride) * h));
  p.I32(0);
  p.I32(0);
  // Zero tells the reader to assume the full 2^bits entries, which is what the loop below writes
  // for an empty palette.
  p.U32(paletted && !image.palette.empty() ? paletteCount : 0);
  p.U32(0);
  // Entries are stored blue, green, red, then a zero byte.
  for (uint32_t i = 0; i < paletteCount; ++i) {
    const uint32_t c = i < image.palette.size() ? image.palette[i] : 0;
    p.U8(static_cast<uint8_t>(c));
    p.U8(static_cast<uint8_t>(c >> 8));
    p.U8(static_cast<uint8_t>(c >> 16));
    p.U8(0);
  }
  // Colour rows, bottom row first.
  for (int r = h - 1; r >= 0; --r) {
    std::vector<uint8_t> row(colorStride, 0);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(r) * w + x;
      // A pixel list shorter than the image is filled up with zeros.
      const uint32_t v = i < image.pixels.size() ? image.pixels[i] : 0;
      switch (bits) {
        // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, shifted left by 5.
        case 1: row[x >> 3] |= static_cast<uint8_t>((v & 1u) << (7 - (x & 7))); break;
        // Even columns fill the high half of the byte, odd columns the low half.
        case 4: row[x >> 1] |= static_cast<uint8_t>((v & 0xFu) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 24:
          row[x * 3] = static_cast<uint8_t>(v);
          row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
          row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
          break;
        default:
          row[x * 4] = static_cast<uint8_t>(v);
          row[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
          row[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
          row[x * 4 + 3] = static_cast<uint8_t>(v >> 24);
          break;
      }
    }
    p.Raw(row.data(), row.size());
  }
  // AND mask, bottom row first.
  for (int r = h - 1; r >= 0; --r) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(r) * w + x;
      if (i < image.mask.size() && image.mask[i] != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    p.Raw(row.data(), row.size());
  }
  // The directory's count is a single byte, so 256 colours, like unpaletted images, are given as
  // 0.
  const int colorCount = paletted && paletteCount < 256 ? static_cast<int>(paletteCount) : 0;
  return Wrap(w, h, colorCount, image.hotX, image.hotY, p.Bytes());
}

std::vector<uint8_t> WriteCursorPng(int width, int height, int hotX, int hotY,
                                    const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // Bounded by both buffers: surplus pixels are ignored, missing ones stay transparent black.
  for (size_t i = 0; i < argb.size() && i * 4 < rgba.size(); ++i) {
    rgba[i * 4] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
    rgba[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes the data.
  // Failure of either returns an empty vector instead of a file.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  // Trims to the byte count the second call reported, since Wrap stores the payload's length in
  // the directory.
  png.resize(size);
  return Wrap(width, height, 0, hotX, hotY, png);
}
