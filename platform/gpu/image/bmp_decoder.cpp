// BMP pictures: the 14-byte file header, an information header of 12 (OS/2), 40, 52, 56,
// 64, 108 or 124 bytes, an optional palette or bit masks, and the pixels bottom-up (top-down
// for a negative height). 1, 4 and 8 bits use the palette (RLE4 and RLE8 too), 16 and 32 bits
// plain or bit fields, 24 bits plain.
#include <cstdlib>
#include <vector>

#include "platform/gpu/image/image_decoders.h"

namespace gpu::image_detail {

namespace {

// Decodes a BMP held in memory into a PixelImage, or reports only its size and format. Both entry
// points first run ParseHeader, which validates the headers and fills a BmpHeader with the size,
// masks, palette and output format. BmpDecode then takes one of two paths: run-length data is
// expanded by DecodeRle into palette indices, while other pixels are read row by row straight from
// the file. The row loops do no bounds checks of their own and depend on the checks made in
// ParseHeader, so the parsing has to come first and succeed.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;

// Use the fields only after ParseHeader returned kOk. The height is stored without its sign, which
// moves to topDown.
struct BmpHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  bool topDown = false;
  uint32_t bits = 0;
  uint32_t compression = 0;
  uint32_t pixelOffset = 0;
  ChannelMasks masks;
  // Holds 1 << bits entries for depths up to 8, so an index of that many bits cannot run past the
  // end; empty for deeper pixels.
  std::vector<uint32_t> palette;  // 0xFFRRGGBB
  Format format = Format::kUnknown;  // what decoding produces
  Format storedFormat = Format::kUnknown;  // 16/32 bits held as they are, else kUnknown
};

Result ParseHeader(const uint8_t* d, size_t n, BmpHeader* h) {
  if (n < kFileHeaderSize + 4 || d[0] != 'B' || d[1] != 'M') return kInvalidCall;
  h->pixelOffset = LoadLe32(d + 10);
  const uint32_t headerSize = LoadLe32(d + 14);
  const uint8_t* ih = d + kFileHeaderSize;
  // The header fields read below lie within headerSize bytes, so this one test covers them. The
  // subtraction cannot wrap, as n is at least 18 here.
  if (headerSize > n - kFileHeaderSize) return kInvalidCall;
  int64_t width = 0, height = 0;
  uint32_t clrUsed = 0;
  size_t paletteEntry = 4;
  size_t afterHeader = kFileHeaderSize + headerSize;
  if (headerSize == 12) {
    width = LoadLe16(ih + 4);
    // The 12-byte header has 16-bit sizes; the height is read as signed, so 0xFFFF means one row
    // stored top-down, while the width stays unsigned.
    height = static_cast<int16_t>(LoadLe16(ih + 6));
    h->bits = LoadLe16(ih + 10);
    paletteEntry = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    width = static_cast<int32_t>(LoadLe32(ih + 4));
    height = static_cast<int32_t>(LoadLe32(ih + 8));
    h->bits = LoadLe16(ih + 14);
    h->compression = LoadLe32(ih + 16);
    clrUsed = LoadLe32(ih + 32);
    // In the 64-byte OS/2 header the values 3 and 4 mean Huffman and RLE24, not bit fields, so
    // they must not reach the mask code.
    if (headerSize == 64 && h->compression >= kCompressionBitFields) return kNotAvailable;
  } else {
    return kInvalidCall;
  }
  if (width <= 0 || height == 0) return kInvalidCall;
  h->topDown = height < 0;
  h->width = static_cast<uint32_t>(width);
  // The 64-bit height lets even -2147483648 be negated without overflow.
  h->height = static_cast<uint32_t>(std::llabs(height));
  if (!AcceptableSize(h->width, h->height)) return kInvalidCall;

  switch (h->compression) {
    case kCompressionRgb:
      if (h->bits != 1 && h->bits != 4 && h->bits != 8 && h->bits != 16 && h->bits != 24 && h->bits != 32)
        return kNotAvailable;
      break;
    case kCompressionRle8:
      // The depth must match the scheme because it sets the palette size: byte indices from RLE8
      // would overrun a 16-entry palette.
      if (h->bits != 8 || h->topDown) return kInvalidCall;
      break;
    case kCompressionRle4:
      if (h->bits != 4 || h->topDown) return kInvalidCall;
      break;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields:
      if (h->bits != 16 && h->bits != 32) return kInvalidCall;
      break;
    default:
      return kNotAvailable;  // embedded JPEG or PNG, Huffman, RLE24
  }

  if (h->compression == kCompressionBitFields || h->compression == kCompressionAlphaBitFields) {
    // The masks follow a 40-byte header, or sit inside the larger ones.
    const size_t count = h->compression == kCompressionAlphaBitFields || headerSize >= 56 ? 4 : 3;
    // The masks start 40 bytes into the information header in either layout, so one pointer serves
    // both.
    const uint8_t* m = ih + 40;
    if (headerSize == 40) {
      if (n - afterHeader < count * 4) return kInvalidCall;
      afterHeader += count * 4;
    } else if (headerSize < 40 + count * 4) {
      // For example, a 52-byte header has room for three masks only, so asking for four (56 bytes)
      // is refused.
      return kInvalidCall;
    }
    h->masks.red = LoadLe32(m);
    h->masks.green = LoadLe32(m + 4);
    h->masks.blue = LoadLe32(m + 8);
    h->masks.alpha = count == 4 ? LoadLe32(m + 12) : 0;
  } else if (h->bits == 16) {
    h->masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (h->bits == 32) {
    h->masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
  }

  if (h->bits <= 8) {
    const uint32_t full = 1u << h->bits;
    // A colour count of 0, or one too large for the depth, means the full palette.
    uint32_t count = clrUsed != 0 && clrUsed < full ? clrUsed : full;
    // A palette cut short by the pixel data or the file keeps the entries present.
    const size_t paletteEnd = h->pixelOffset > afterHeader && h->pixelOffset <= n ? h->pixelOffset : n;
    // With a 40-byte header, 8 bits and pixels at offset 854, the room is (854 - 54) / 4 = 200
    // entries; the other 56 stay opaque black.
    const size_t room = (paletteEnd - afterHeader) / paletteEntry;
    if (room < count) count = static_cast<uint32_t>(room);
    h->palette.assign(full, 0xFF000000u);
    for (uint32_t i = 0; i < count; ++i) {
      h->palette[i] = 0xFF000000u | LoadLe24(d + afterHeader + i * paletteEntry);
    }
    afterHeader += size_t(count) * paletteEntry;
  }

  // Keeps the pixel data behind the header and guarantees at least one byte of it, so n -
  // pixelOffset below cannot wrap.
  if (h->pixelOffset < kFileHeaderSize + headerSize || h->pixelOffset >= n) return kInvalidCall;

  if (h->bits <= 8 || h->bits == 24) {
    h->format = Format::kX8R8G8B8;
  } else {
    h->storedFormat = FormatForMasks(h->bits, h->masks);
    if (h->storedFormat != Format::kUnknown) {
      h->format = h->storedFormat;
    } else {
      // Masks that match no stored format are converted to 32 bits, which needs at least one
      // colour channel to extract.
      if ((h->masks.red | h->masks.green | h->masks.blue) == 0) return kInvalidCall;
      h->format = h->masks.alpha != 0 ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
    }
  }

  if (h->compression == kCompressionRgb || h->compression == kCompressionBitFields ||
      h->compression == kCompressionAlphaBitFields) {
    // Rows are padded to 4 bytes; the last row's padding may be missing.
    const uint64_t rowBits = uint64_t(h->width) * h->bits;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    // Three 24-bit pixels are 72 bits: a stride of 12 bytes, with 9 needed in the last row, so two
    // rows need 21. RLE data skips this test because its length is unknown until DecodeRle walks
    // it.
    const uint64_t needed = stride * (h->height - 1) + (rowBits + 7) / 8;
    if (needed > n - h->pixelOffset) return kInvalidCall;
  }
  return kOk;
}

// RLE8 and RLE4 into palette indices, bottom row first. Pixels the stream skips stay 0.
bool DecodeRle(const uint8_t* d, size_t n, const BmpHeader& h, std::vector<uint8_t>* indices) {
  indices->assign(size_t(h.width) * h.height, 0);
  const bool four = h.compression == kCompressionRle4;
  size_t pos = h.pixelOffset;
  uint32_t x = 0, y = 0;
  // Pixels outside the picture are dropped, yet x still advances, so an overlong literal run does
  // not spill into the next row.
  auto put = [&](uint32_t value) {
    if (x < h.width && y < h.height) (*indices)[size_t(y) * h.width + x] = static_cast<uint8_t>(value);
    ++x;
  };
  while (pos + 2 <= n && y < h.height) {
    const uint32_t count = d[pos], value = d[pos + 1];
    pos += 2;
    if (count > 0) {
      // In RLE4 the two nibbles alternate, high one first: count 5 with value 0x12 gives 1, 2, 1,
      // 2, 1.
      for (uint32_t i = 0; i < count && x < h.width; ++i) put(four ? (i & 1 ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      if (pos + 2 > n) return false;
      // Held at the width, so a jump past the right edge draws nothing more in that row; a jump
      // past the top ends the loop.
      x = x + d[pos] < h.width ? x + d[pos] : h.width;
      y += d[pos + 1];
      pos += 2;
    } else {  // `value` pixels stored as they are, padded to a 16-bit boundary
      // Five RLE4 pixels take 3 bytes, and one padding byte makes the step 4. If that padding is
      // missing at the end of the file, pos passes n and the loop stops.
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (bytes > n - pos) return false;
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t b = d[pos + (four ? i / 2 : i)];
        put(four ? (i & 1 ? b & 0xF : b >> 4) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
  // A stream without its end mark keeps what it drew.
  return true;
}

}  // namespace

// Reads the headers only, so a damaged RLE stream shows up in BmpDecode but not here. On failure
// out is left untouched.
Result BmpInfo(const uint8_t* data, size_t size, ImageInfo* out) {
  BmpHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  SetInfo(out, ImageFileType::kBmp, h.width, h.height, h.format);
  return kOk;
}

// Allocate runs before the RLE stream is checked, so out may already be changed when this returns
// kInvalidCall.
Result BmpDecode(const uint8_t* data, size_t size, PixelImage* out) {
  BmpHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  Allocate(out, h.format, h.width, h.height);
  auto outRow = [&](uint32_t fileRow) {
    // In a bottom-up file of height 4, file row 0 lands in output row 3.
    const uint32_t y = h.topDown ? fileRow : h.height - 1 - fileRow;
    return out->bytes.data() + size_t(y) * out->pitch;
  };

  if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
    std::vector<uint8_t> indices;
    if (!DecodeRle(data, size, h, &indices)) return kInvalidCall;
    for (uint32_t row = 0; row < h.height; ++row) {
      uint8_t* o = outRow(row);
      for (uint32_t x = 0; x < h.width; ++x) StoreLe32(o + x * 4, h.palette[indices[size_t(row) * h.width + x]]);
    }
    return kOk;
  }

  const uint64_t stride = (uint64_t(h.width) * h.bits + 31) / 32 * 4;
  const MaskReader masks(h.masks);
  for (uint32_t row = 0; row < h.height; ++row) {
    const uint8_t* s = data + h.pixelOffset + row * stride;
    uint8_t* o = outRow(row);
    if (h.bits <= 8) {
      const uint32_t perByte = 8 / h.bits, mask = (1u << h.bits) - 1;
      for (uint32_t x = 0; x < h.width; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const uint32_t shift = 8 - h.bits * (x % perByte + 1);
        StoreLe32(o + x * 4, h.palette[(s[x / perByte] >> shift) & mask]);
      }
    } else if (h.bits == 24) {
      for (uint32_t x = 0; x < h.width; ++x) StoreLe32(o + x * 4, 0xFF000000u | LoadLe24(s + x * 3));
    } else if (h.storedFormat != Format::kUnknown) {
      // Copies out->pitch bytes, which must not exceed the bytes of a stored row, as the last row
      // may have no padding behind it.
      for (uint32_t i = 0; i < out->pitch; ++i) o[i] = s[i];
      // The file's fourth byte is unused and may hold anything, so it is overwritten to make the
      // pixel opaque.
      if (h.storedFormat == Format::kX8R8G8B8)
        for (uint32_t x = 0; x < h.width; ++x) o[x * 4 + 3] = 0xFF;
    } else {
      const uint32_t bytes = h.bits / 8;
      for (uint32_t x = 0; x < h.width; ++x) {
        const uint32_t v = bytes == 2 ? LoadLe16(s + x * 2) : LoadLe32(s + x * 4);
        StoreLe32(o + x * 4, masks.Argb(v));
      }
    }
  }
  return kOk;
}

}  // namespace gpu::image_detail
