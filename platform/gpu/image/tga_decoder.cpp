// TGA pictures: an 18-byte header, an identification field, an optional colour map and the
// pixels, plain or run-length encoded (runs may cross rows), bottom-up unless the
// descriptor's bit 5 says top-down, right to left when its bit 4 is set. Colour-mapped,
// true-colour (15, 16, 24 and 32 bits) and grey (8 bits, 16 with alpha) pictures are read.
#include <vector>

#include "platform/gpu/image/image_decoders.h"

namespace gpu::image_detail {

namespace {

constexpr size_t kHeaderSize = 18;
// The run-length bit is added to a base kind, so type 10 is 2 + 8: true colour stored in runs.
// Masking the bit off gives back the base kind.
constexpr uint8_t kMapped = 1, kTrueColor = 2, kGrey = 3, kRleBit = 8;

struct TgaHeader {
  uint32_t idLength = 0;
  uint32_t mapType = 0;
  uint32_t imageType = 0;
  uint32_t mapFirst = 0;
  uint32_t mapLength = 0;
  uint32_t mapEntryBits = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  uint32_t alphaBits = 0;
  bool topDown = false;
  bool rightToLeft = false;
  size_t pixelOffset = 0;
  // Filled for colour-mapped pictures and empty otherwise. Entry 0 belongs to pixel value
  // mapFirst, not to pixel value 0.
  std::vector<uint32_t> map;  // 0xAARRGGBB
  Format format = Format::kUnknown;
};

// A 15/16-bit TGA pixel is x1r5g5b5 with the top bit as alpha when the picture has alpha.
uint32_t Argb16(uint32_t v, bool alpha) {
  // Five bits become eight by repeating the top three below: 31 gives 248 | 7 = 255 and 16 gives
  // 128 | 4 = 132, so full intensity stays full.
  auto w5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
  const uint32_t a = alpha ? ((v & 0x8000) ? 255u : 0u) : 255u;
  return a << 24 | w5((v >> 10) & 0x1F) << 16 | w5((v >> 5) & 0x1F) << 8 | w5(v & 0x1F);
}

uint32_t ReadEntry(const uint8_t* p, uint32_t bits, bool alpha) {
  switch (bits) {
    case 8: return 0xFF000000u | p[0] * 0x010101u;
    case 15:
    case 16: return Argb16(LoadLe16(p), alpha && bits == 16);
    case 24: return 0xFF000000u | LoadLe24(p);
    case 32: return alpha ? LoadLe32(p) : (0xFF000000u | LoadLe24(p));
    default: return 0;
  }
}

// Both entry points go through this check, so a picture refused for its information is refused for
// decoding too. `h` may be partly filled when the result is a failure.
Result ParseHeader(const uint8_t* d, size_t n, TgaHeader* h) {
  if (d == nullptr || n < kHeaderSize) return kInvalidCall;
  h->idLength = d[0];
  h->mapType = d[1];
  h->imageType = d[2];
  h->mapFirst = LoadLe16(d + 3);
  h->mapLength = LoadLe16(d + 5);
  h->mapEntryBits = d[7];
  h->width = LoadLe16(d + 12);
  h->height = LoadLe16(d + 14);
  h->bits = d[16];
  h->alphaBits = d[17] & 0x0F;
  h->rightToLeft = (d[17] & 0x10) != 0;
  h->topDown = (d[17] & 0x20) != 0;
  if (h->mapType > 1 || (d[17] & 0xC0) != 0) return kInvalidCall;  // interleaved rows are obsolete
  const uint32_t base = h->imageType & ~uint32_t{kRleBit};
  if (h->imageType > 11 || (base != kMapped && base != kTrueColor && base != kGrey)) return kInvalidCall;
  if (!AcceptableSize(h->width, h->height)) return kInvalidCall;
  switch (base) {
    case kMapped:
      if (h->mapType != 1 || h->bits != 8 || h->mapLength == 0) return kInvalidCall;
      if (h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 && h->mapEntryBits != 32)
        return kInvalidCall;
      break;
    case kTrueColor:
      if (h->bits != 15 && h->bits != 16 && h->bits != 24 && h->bits != 32) return kInvalidCall;
      break;
    case kGrey:
      if (h->bits != 8 && h->bits != 16) return kInvalidCall;
      break;
  }
  size_t pos = kHeaderSize + h->idLength;
  // True-colour and grey pictures may carry a map as well. It is not read for them, but its size
  // must be known and present so that the pixels behind it are found.
  if (h->mapType == 1) {
    if (h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 && h->mapEntryBits != 32)
      return kInvalidCall;
    const size_t entry = (h->mapEntryBits + 7) / 8;
    // Testing pos against n first keeps n - pos from wrapping below zero. Entries take whole
    // bytes: 15 bits round up to (15 + 7) / 8 = 2.
    if (pos > n || size_t(h->mapLength) * entry > n - pos) return kInvalidCall;
    if (base == kMapped) {
      const bool alpha = h->alphaBits > 0;
      h->map.resize(h->mapLength);
      for (uint32_t i = 0; i < h->mapLength; ++i) h->map[i] = ReadEntry(d + pos + i * entry, h->mapEntryBits, alpha);
    }
    pos += size_t(h->mapLength) * entry;
  }
  if (pos > n) return kInvalidCall;
  h->pixelOffset = pos;
  const bool alpha = h->alphaBits > 0;
  if (base == kMapped) {
    // Alpha needs both descriptor alpha bits and entries wide enough to hold it, so a map of
    // 24-bit entries gives an opaque format even when alpha bits are declared.
    h->format = alpha && (h->mapEntryBits == 32 || h->mapEntryBits == 16) ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
  } else if (base == kGrey) {
    h->format = h->bits == 16 ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
  } else if (h->bits == 15 || h->bits == 16) {
    h->format = alpha && h->bits == 16 ? Format::kA1R5G5B5 : Format::kX1R5G5B5;
  } else {
    h->format = alpha && h->bits == 32 ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
  }
  // Plain pixels must all be present; run-length data is checked as it is read.
  const uint64_t bytes = uint64_t(h->width) * h->height * ((h->bits + 7) / 8);
  if (!(h->imageType & kRleBit) && bytes > n - pos) return kInvalidCall;
  if ((h->imageType & kRleBit) && pos >= n) return kInvalidCall;
  return kOk;
}

// One pixel as the output format holds it (16-bit formats as they are, the rest as ARGB).
uint32_t Pixel(const TgaHeader& h, const uint8_t* p) {
  const uint32_t base = h.imageType & ~uint32_t{kRleBit};
  if (base == kMapped) {
    const uint32_t index = p[0];
    // A pixel value outside the map reads as opaque black. With mapFirst 16 and 4 entries, values
    // 16 to 19 are found and 15 or 20 are not.
    return index >= h.mapFirst && index - h.mapFirst < h.map.size() ? h.map[index - h.mapFirst] : 0xFF000000u;
  }
  if (base == kGrey) {
    return h.bits == 16 ? (uint32_t(p[1]) << 24 | p[0] * 0x010101u) : (0xFF000000u | p[0] * 0x010101u);
  }
  if (h.bits == 15 || h.bits == 16) return LoadLe16(p);
  return ReadEntry(p, h.bits, h.alphaBits > 0);
}

}  // namespace

Result TgaInfo(const uint8_t* data, size_t size, ImageInfo* out) {
  TgaHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  SetInfo(out, ImageFileType::kTga, h.width, h.height, h.format);
  return kOk;
}

// The output is allocated before run-length data has been checked, so a stream that ends early
// returns kInvalidCall with the pixels read so far already stored in `out`.
Result TgaDecode(const uint8_t* data, size_t size, PixelImage* out) {
  TgaHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  Allocate(out, h.format, h.width, h.height);
  const size_t pixelBytes = (h.bits + 7) / 8;
  const bool sixteen = h.format == Format::kA1R5G5B5 || h.format == Format::kX1R5G5B5;
  const uint64_t total = uint64_t(h.width) * h.height;
  // Turns the running pixel number of the file into a place in the image. In a 4x2 bottom-up
  // picture, pixel 5 is file row 1, column 1, and lands at y = 2 - 1 - 1 = 0, x = 1.
  auto store = [&](uint64_t i, uint32_t v) {
    const uint32_t fileRow = static_cast<uint32_t>(i / h.width), fileCol = static_cast<uint32_t>(i % h.width);
    const uint32_t y = h.topDown ? fileRow : h.height - 1 - fileRow;
    const uint32_t x = h.rightToLeft ? h.width - 1 - fileCol : fileCol;
    uint8_t* o = out->bytes.data() + size_t(y) * out->pitch + size_t(x) * (sixteen ? 2 : 4);
    if (sixteen) {
      o[0] = static_cast<uint8_t>(v);
      o[1] = static_cast<uint8_t>(v >> 8);
    } else {
      StoreLe32(o, v);
    }
  };
  size_t pos = h.pixelOffset;
  if (!(h.imageType & kRleBit)) {
    // No bounds test is needed here, because ParseHeader has compared the full pixel size with the
    // bytes left.
    for (uint64_t i = 0; i < total; ++i, pos += pixelBytes) store(i, Pixel(h, data + pos));
    return kOk;
  }
  uint64_t i = 0;
  while (i < total) {
    if (pos >= size) return kInvalidCall;
    const uint32_t packet = data[pos++];
    // The low seven bits hold the count less one: 0x83 means one stored pixel repeated 4 times,
    // while 0x03 means 4 separate pixels follow.
    const uint32_t count = (packet & 0x7F) + 1;
    if (packet & 0x80) {
      if (pixelBytes > size - pos) return kInvalidCall;
      const uint32_t v = Pixel(h, data + pos);
      pos += pixelBytes;
      // The test against total cuts off a last run that is longer than the picture, which would
      // otherwise be stored past the end of the image.
      for (uint32_t k = 0; k < count && i < total; ++k) store(i++, v);
    } else {
      for (uint32_t k = 0; k < count && i < total; ++k) {
        if (pixelBytes > size - pos) return kInvalidCall;
        store(i++, Pixel(h, data + pos));
        pos += pixelBytes;
      }
    }
  }
  return kOk;
}

}  // namespace gpu::image_detail
