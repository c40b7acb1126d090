// DDS pictures: "DDS ", a 124-byte header with a 32-byte pixel format, then every mip level
// from the largest down, each level halving the sides (never below 1). Block formats DXT1 to
// DXT5 and uncompressed RGB layouts of 16, 24 and 32 bits are read; cube maps and volumes
// are not.
#include "platform/gpu/image/image_decoders.h"

namespace gpu::image_detail {

namespace {

constexpr size_t kMagicSize = 4;
constexpr size_t kHeaderSize = 124;
constexpr size_t kFileHeaderSize = kMagicSize + kHeaderSize;  // 128
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kFlagAlphaPixels = 0x1;
constexpr uint32_t kFlagFourCc = 0x4;
constexpr uint32_t kFlagRgb = 0x40;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDepthFlag = 0x800000;
// More levels than a 16384-pixel side can halve through.
constexpr uint32_t kMaxLevels = 15;

struct DdsHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 1;
  Format fileFormat = Format::kUnknown;  // kUnknown: an RGB layout read through masks
  uint32_t bits = 0;                     // bits per pixel as stored (0 for block formats)
  ChannelMasks masks;
  Format format = Format::kUnknown;      // what decoding produces
  uint64_t levelBytes = 0;
};

uint32_t LevelSide(uint32_t side, uint32_t level) {
  const uint32_t s = level < 32 ? side >> level : 0;
  return s == 0 ? 1 : s;
}

uint64_t LevelBytes(const DdsHeader& h, uint32_t level) {
  const uint32_t w = LevelSide(h.width, level), hh = LevelSide(h.height, level);
  if (IsBlockCompressed(h.fileFormat)) return FormatLevelBytes(h.fileFormat, w, hh);
  return uint64_t(w) * hh * (h.bits / 8);
}

Result ParseHeader(const uint8_t* d, size_t n, DdsHeader* h) {
  if (n < kFileHeaderSize || d[0] != 'D' || d[1] != 'D' || d[2] != 'S' || d[3] != ' ') return kInvalidCall;
  const uint8_t* hd = d + kMagicSize;
  const uint32_t flags = LoadLe32(hd + 4);
  h->height = LoadLe32(hd + 8);
  h->width = LoadLe32(hd + 12);
  const uint32_t mipCount = LoadLe32(hd + 24);
  const uint8_t* pf = hd + 72;
  const uint32_t pfSize = LoadLe32(pf);
  const uint32_t pfFlags = LoadLe32(pf + 4);
  const uint32_t fourCc = LoadLe32(pf + 8);
  const uint32_t caps2 = LoadLe32(hd + 108);
  if (LoadLe32(hd) != kHeaderSize || pfSize != kPixelFormatSize) return kInvalidCall;
  if ((caps2 & (kCaps2CubeMap | kCaps2Volume)) || (flags & kDepthFlag)) return kNotAvailable;
  if (!AcceptableSize(h->width, h->height)) return kInvalidCall;
  h->levels = mipCount == 0 ? 1 : mipCount;
  if (h->levels > kMaxLevels) return kInvalidCall;

  if (pfFlags & kFlagFourCc) {
    switch (static_cast<Format>(fourCc)) {
      case Format::kDxt1:
      case Format::kDxt2:
      case Format::kDxt3:
      case Format::kDxt4:
      case Format::kDxt5:
        h->fileFormat = h->format = static_cast<Format>(fourCc);
        break;
      default:
        return kNotAvailable;
    }
  } else if (pfFlags & kFlagRgb) {
    h->bits = LoadLe32(pf + 12);
    h->masks.red = LoadLe32(pf + 16);
    h->masks.green = LoadLe32(pf + 20);
    h->masks.blue = LoadLe32(pf + 24);
    h->masks.alpha = (pfFlags & kFlagAlphaPixels) ? LoadLe32(pf + 28) : 0;
    if (h->bits != 16 && h->bits != 24 && h->bits != 32) return kNotAvailable;
    if ((h->masks.red | h->masks.green | h->masks.blue) == 0) return kInvalidCall;
    h->fileFormat = FormatForMasks(h->bits, h->masks);
    if (h->fileFormat == Format::kR8G8B8) {
      h->format = Format::kX8R8G8B8;  // 24-bit pictures are held in 32 bits
    } else if (h->fileFormat != Format::kUnknown) {
      h->format = h->fileFormat;
    } else {
      h->format = h->masks.alpha != 0 ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
    }
  } else {
    return kNotAvailable;  // luminance, alpha-only, YUV
  }

  h->levelBytes = 0;
  for (uint32_t level = 0; level < h->levels; ++level) h->levelBytes += LevelBytes(*h, level);
  // The levels the header promises must be present (trailing bytes are the caller's
  // business: the engine holds DDS files to their exact size).
  if (h->levelBytes > n - kFileHeaderSize) return kInvalidCall;
  return kOk;
}

}  // namespace

Result DdsInfo(const uint8_t* data, size_t size, ImageInfo* out) {
  DdsHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  SetInfo(out, ImageFileType::kDds, h.width, h.height, h.format);
  out->mipLevels = h.levels;
  out->fileBitsPerPixel = IsBlockCompressed(h.fileFormat) ? 1 : h.bits;
  out->levelBytes = h.levelBytes;
  return kOk;
}

Result DdsDecode(const uint8_t* data, size_t size, uint32_t level, PixelImage* out) {
  DdsHeader h;
  const Result r = ParseHeader(data, size, &h);
  if (Failed(r)) return r;
  if (level >= h.levels) return kInvalidCall;
  uint64_t offset = kFileHeaderSize;
  for (uint32_t i = 0; i < level; ++i) offset += LevelBytes(h, i);
  const uint32_t w = LevelSide(h.width, level), hh = LevelSide(h.height, level);
  Allocate(out, h.format, w, hh);
  const uint8_t* s = data + offset;
  if (IsBlockCompressed(h.fileFormat)) {
    for (size_t i = 0; i < out->bytes.size(); ++i) out->bytes[i] = s[i];
    return kOk;
  }
  const uint32_t bytes = h.bits / 8;
  const MaskReader masks(h.masks);
  for (uint32_t y = 0; y < hh; ++y) {
    const uint8_t* row = s + uint64_t(y) * w * bytes;
    uint8_t* o = out->bytes.data() + size_t(y) * out->pitch;
    if (h.fileFormat == Format::kR8G8B8) {
      for (uint32_t x = 0; x < w; ++x) StoreLe32(o + x * 4, 0xFF000000u | LoadLe24(row + x * 3));
    } else if (h.fileFormat != Format::kUnknown) {
      for (uint32_t i = 0; i < out->pitch; ++i) o[i] = row[i];
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = row + size_t(x) * bytes;
        const uint32_t v = bytes == 2 ? LoadLe16(p) : bytes == 3 ? LoadLe24(p) : LoadLe32(p);
        StoreLe32(o + x * 4, masks.Argb(v));
      }
    }
  }
  return kOk;
}

}  // namespace gpu::image_detail
