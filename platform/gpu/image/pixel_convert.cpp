// Pixel conversion between the layer's formats through 0xAARRGGBB, colour keys and box
// scaling: the work behind loading one surface from another.
#include <algorithm>
#include <cstring>

#include "platform/gpu/image/image.h"

namespace gpu {

namespace {

// Widens an n-bit channel to 8 bits, repeating its top bits (so full stays 255).
inline uint32_t Widen(uint32_t v, int bits) {
  // The value must already be masked to its width, since a stray higher bit would spill into the
  // next channel of the packed colour. Five bits: 16 becomes 128 | 4 = 132. Four bits: 10 times 17
  // is 170, the same digit twice in hex.
  switch (bits) {
    case 1: return v ? 255 : 0;
    case 4: return v * 17;
    case 5: return (v << 3) | (v >> 2);
    case 6: return (v << 2) | (v >> 4);
    default: return v;
  }
}

// Assembling the value from bytes fixes the order as little-endian on every host and lets pixels
// start at odd addresses.
inline uint32_t Load16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t ReadOne(Format f, const uint8_t* p) {
  switch (f) {
    case Format::kA8R8G8B8: return Load32(p);
    case Format::kX8R8G8B8: return Load32(p) | 0xFF000000u;
    case Format::kR8G8B8:
      // Three separate byte reads, because a 32-bit load of the last pixel would run one byte past
      // the row.
      return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    case Format::kR5G6B5: {
      const uint32_t v = Load16(p);
      return 0xFF000000u | Widen((v >> 11) & 0x1F, 5) << 16 | Widen((v >> 5) & 0x3F, 6) << 8 |
             Widen(v & 0x1F, 5);
    }
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5: {
      const uint32_t v = Load16(p);
      // The X format ignores its top bit, whatever the memory holds there, and reads as opaque.
      const uint32_t a = f == Format::kA1R5G5B5 ? Widen(v >> 15, 1) : 255;
      return a << 24 | Widen((v >> 10) & 0x1F, 5) << 16 | Widen((v >> 5) & 0x1F, 5) << 8 |
             Widen(v & 0x1F, 5);
    }
    case Format::kA4R4G4B4: {
      const uint32_t v = Load16(p);
      return Widen(v >> 12, 4) << 24 | Widen((v >> 8) & 0xF, 4) << 16 | Widen((v >> 4) & 0xF, 4) << 8 |
             Widen(v & 0xF, 4);
    }
    default: return 0;
  }
}

// Narrows with rounding. The unused bits of X formats are written as opaque, so the same
// memory read with alpha shows the picture.
void WriteOne(Format f, uint8_t* p, uint32_t c) {
  const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Adding 127 before the division rounds to nearest, so a widened channel narrows back to its old
  // value: 132 gives (132 * 31 + 127) / 255 = 16, and 255 gives 31.
  auto n = [](uint32_t v, uint32_t max) { return (v * max + 127) / 255; };
  switch (f) {
    case Format::kA8R8G8B8: Store32(p, c); return;
    case Format::kX8R8G8B8: Store32(p, c | 0xFF000000u); return;
    case Format::kR8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      return;
    case Format::kR5G6B5: Store16(p, n(r, 31) << 11 | n(g, 63) << 5 | n(b, 31)); return;
    case Format::kX1R5G5B5: Store16(p, 0x8000u | n(r, 31) << 10 | n(g, 31) << 5 | n(b, 31)); return;
    case Format::kA1R5G5B5:
      // One bit of alpha has its threshold at the middle: 127 is stored as clear, 128 as opaque.
      Store16(p, (a >= 128 ? 0x8000u : 0u) | n(r, 31) << 10 | n(g, 31) << 5 | n(b, 31));
      return;
    case Format::kA4R4G4B4: Store16(p, n(a, 15) << 12 | n(r, 15) << 8 | n(g, 15) << 4 | n(b, 15)); return;
    default: return;
  }
}

// Only meaningful for formats with whole bytes per pixel, so the callers handle block-compressed
// formats before asking.
uint32_t BytesPerPixel(Format f) { return FormatBits(f) / 8; }

// Fits a source picture of sw x sh (0xAARRGGBB) to dw x dh.
void Fit(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, std::vector<uint32_t>* dst,
         uint32_t dw, uint32_t dh, ImageFilter filter) {
  // The zero fill matters for the unscaled copy below: whatever the source does not reach stays
  // transparent black.
  dst->assign(static_cast<size_t>(dw) * dh, 0);
  if (filter == ImageFilter::kNone || (sw == dw && sh == dh)) {
    // Without a filter the top left corners are aligned and only the overlap is copied. A 4x4
    // source into 6x2 fills four columns of both rows and leaves the last two columns at zero.
    const uint32_t w = std::min(sw, dw), h = std::min(sh, dh);
    for (uint32_t y = 0; y < h; ++y) {
      std::memcpy(dst->data() + static_cast<size_t>(y) * dw, src.data() + static_cast<size_t>(y) * sw,
                  w * sizeof(uint32_t));
    }
    return;
  }
  for (uint32_t y = 0; y < dh; ++y) {
    // Each destination row averages the source rows from y0 up to but not including y1. Shrinking
    // 5 to 2 gives the ranges 0..2 and 2..5, so no source row is skipped or used twice. The 64-bit
    // product keeps large sizes from wrapping.
    const uint32_t y0 = static_cast<uint32_t>(uint64_t(y) * sh / dh);
    // When enlarging, the range can come out empty; forcing one row repeats the nearest source row
    // instead of dividing by zero below. For 2 to 4 the rows used are 0, 0, 1, 1. Since y0 is
    // below sh, y1 cannot pass the end.
    const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t(y + 1) * sh / dh));
    for (uint32_t x = 0; x < dw; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(uint64_t(x) * sw / dw);
      const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t(x + 1) * sw / dw));
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const uint32_t* row = src.data() + static_cast<size_t>(sy) * sw;
        for (uint32_t sx = x0; sx < x1; ++sx) {
          const uint32_t c = row[sx];
          sum[0] += c >> 24, sum[1] += (c >> 16) & 0xFF, sum[2] += (c >> 8) & 0xFF, sum[3] += c & 0xFF;
        }
      }
      const uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
      uint32_t out = 0;
      // Half the count is added so the average rounds to nearest. The sums are ordered alpha, red,
      // green, blue, and shifting them in that order rebuilds 0xAARRGGBB. Colour is averaged
      // without regard to alpha.
      for (int k = 0; k < 4; ++k) out = (out << 8) | static_cast<uint32_t>((sum[k] + n / 2) / n);
      (*dst)[static_cast<size_t>(y) * dw + x] = out;
    }
  }
}

}  // namespace

const char* ImageFileTypeName(ImageFileType type) {
  switch (type) {
    case ImageFileType::kBmp: return "BMP";
    case ImageFileType::kTga: return "TGA";
    case ImageFileType::kDds: return "DDS";
    case ImageFileType::kPng: return "PNG";
    case ImageFileType::kJpeg: return "JPEG";
    case ImageFileType::kUnknown: break;
  }
  return "unknown";
}

// The gate for the reading and writing functions below. An uncompressed format added here also
// needs a case in ReadOne and WriteOne, otherwise it reads as zero and writes nothing.
bool IsImageFormat(Format f) {
  switch (f) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
    case Format::kR8G8B8:
    case Format::kR5G6B5:
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5:
    case Format::kA4R4G4B4: return true;
    default: return IsBlockCompressed(f);
  }
}

// The region borrows the image's memory: it is valid only while the image lives and its byte
// vector is not reallocated.
PixelRegion RegionOf(const PixelImage& image) {
  return {image.format, image.width, image.height, static_cast<int32_t>(image.pitch), image.bytes.data()};
}

MutablePixelRegion RegionOf(PixelImage* image) {
  return {image->format, image->width, image->height, static_cast<int32_t>(image->pitch),
          image->bytes.data()};
}

bool ReadArgb(const PixelRegion& src, std::vector<uint32_t>* out) {
  if (!IsImageFormat(src.format) || src.bits == nullptr) return false;
  const uint32_t w = src.width, h = src.height;
  // The result is packed without row padding, top row first, whatever the pitch of the source.
  // Unsupported formats and null bits return earlier and leave the output as it was.
  out->assign(static_cast<size_t>(w) * h, 0);
  if (IsBlockCompressed(src.format)) {
    const uint32_t blockBytes = BlockBytes(src.format);
    uint32_t block[16];
    // Partial blocks count as whole ones, so 13x7 pixels take 4x2 blocks, and the pitch here steps
    // over a row of blocks, not of pixels.
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
      const uint8_t* row = src.bits + static_cast<ptrdiff_t>(by) * src.pitch;
      for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
        DecodeBlock(src.format, row + static_cast<size_t>(bx) * blockBytes, block);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = bx * 4 + (i & 3), y = by * 4 + i / 4;
          // Drops the part of an edge block outside the picture: at width 13 the last block covers
          // columns 12 to 15 and only column 12 is kept.
          if (x < w && y < h) (*out)[static_cast<size_t>(y) * w + x] = block[i];
        }
      }
    }
    return true;
  }
  const uint32_t bpp = BytesPerPixel(src.format);
  for (uint32_t y = 0; y < h; ++y) {
    // The signed cast lets a negative pitch walk backwards through memory; multiplying the
    // unsigned y directly would turn the pitch into a huge positive number.
    const uint8_t* row = src.bits + static_cast<ptrdiff_t>(y) * src.pitch;
    uint32_t* o = out->data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) o[x] = ReadOne(src.format, row + static_cast<size_t>(x) * bpp);
  }
  return true;
}

uint32_t ReadArgbPixel(const PixelRegion& src, uint32_t x, uint32_t y) {
  if (!IsImageFormat(src.format) || src.bits == nullptr || x >= src.width || y >= src.height) return 0;
  if (IsBlockCompressed(src.format)) {
    uint32_t block[16];
    DecodeBlock(src.format,
                src.bits + static_cast<ptrdiff_t>(y / 4) * src.pitch + static_cast<size_t>(x / 4) * BlockBytes(src.format),
                block);
    // Pixel (6, 5) lies in block column 1 of block row 1, at entry 1 * 4 + 2 = 6. The whole block
    // is decoded for this one pixel, so ReadArgb suits larger areas better.
    return block[(y & 3) * 4 + (x & 3)];
  }
  return ReadOne(src.format, src.bits + static_cast<ptrdiff_t>(y) * src.pitch +
                                 static_cast<size_t>(x) * BytesPerPixel(src.format));
}

bool WriteArgb(const MutablePixelRegion& dst, const uint32_t* argb) {
  if (!IsImageFormat(dst.format) || dst.bits == nullptr) return false;
  const uint32_t w = dst.width, h = dst.height;
  if (IsBlockCompressed(dst.format)) {
    const uint32_t blockBytes = BlockBytes(dst.format);
    uint32_t block[16];
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
      uint8_t* row = dst.bits + static_cast<ptrdiff_t>(by) * dst.pitch;
      for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
        // Pixels past the edge repeat the last row and column.
        for (uint32_t i = 0; i < 16; ++i) {
          // The subtractions cannot wrap: with a zero width or height the block loops do not run
          // at all.
          const uint32_t x = std::min(bx * 4 + (i & 3), w - 1), y = std::min(by * 4 + i / 4, h - 1);
          block[i] = argb[static_cast<size_t>(y) * w + x];
        }
        EncodeBlock(dst.format, block, row + static_cast<size_t>(bx) * blockBytes);
      }
    }
    return true;
  }
  const uint32_t bpp = BytesPerPixel(dst.format);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = dst.bits + static_cast<ptrdiff_t>(y) * dst.pitch;
    const uint32_t* in = argb + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) WriteOne(dst.format, row + static_cast<size_t>(x) * bpp, in[x]);
  }
  return true;
}

Result LoadPixels(const MutablePixelRegion& dst, const PixelRegion& src, ImageFilter filter,
                  uint32_t colorKey) {
  if (!IsImageFormat(dst.format) || !IsImageFormat(src.format) || dst.bits == nullptr ||
      src.bits == nullptr || dst.width == 0 || dst.height == 0 || src.width == 0 || src.height == 0) {
    return kInvalidCall;
  }
  // Same format, same size and no key: the stored bytes are copied, which spares compressed blocks
  // a lossy decode and encode. Unused bits of X formats are carried over as they are, unlike in
  // the conversion path.
  if (dst.format == src.format && dst.width == src.width && dst.height == src.height &&
      colorKey == kNoColorKey) {
    const uint32_t rowBytes = FormatRowBytes(src.format, src.width);
    const uint32_t rows = IsBlockCompressed(src.format) ? (src.height + 3) / 4 : src.height;
    for (uint32_t y = 0; y < rows; ++y) {
      // Goes row by row because the two pitches may differ, and leaves the padding of the
      // destination rows untouched.
      std::memmove(dst.bits + static_cast<ptrdiff_t>(y) * dst.pitch,
                   src.bits + static_cast<ptrdiff_t>(y) * src.pitch, rowBytes);
    }
    return kOk;
  }
  std::vector<uint32_t> argb;
  if (!ReadArgb(src, &argb)) return kInvalidCall;
  // The key is compared with all four channels, so for formats without alpha it must have 0xFF on
  // top. Keying comes before scaling, since averaging would blend key pixels into colours that no
  // longer match.
  if (colorKey != kNoColorKey) {
    for (uint32_t& c : argb)
      if (c == colorKey) c = 0;
  }
  if (src.width != dst.width || src.height != dst.height) {
    std::vector<uint32_t> fitted;
    Fit(argb, src.width, src.height, &fitted, dst.width, dst.height, filter);
    argb.swap(fitted);
  }
  return WriteArgb(dst, argb.data()) ? kOk : kInvalidCall;
}

Result LoadPixelsFromFile(const MutablePixelRegion& dst, const void* data, size_t size,
                          ImageFilter filter, uint32_t colorKey) {
  PixelImage image;
  // Takes the top level only. A failed decode passes its own result on before the destination is
  // touched.
  const Result r = DecodeImage(data, size, 0, &image);
  if (Failed(r)) return r;
  return LoadPixels(dst, RegionOf(image), filter, colorKey);
}

}  // namespace gpu
