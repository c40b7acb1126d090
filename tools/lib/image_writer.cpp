// BMP, TGA and DDS writers and the box-filtered mip chain behind the demo's textures.
#include "tools/lib/image_writer.h"

#include <algorithm>
#include <map>

#include "engine/util/byte_io.h"
#include "platform/gpu/image/image.h"

// Turns pictures held as 0xAARRGGBB words into whole BMP, TGA and DDS files in memory. MipChain
// feeds HalvePicture its own last result, and the levels it returns can go straight to WriteDds.
// Each writer appends header and pixels in file order to one ByteWriter and returns its bytes, or
// an empty vector for a bit depth or format it does not handle. No state is kept between calls.
ArgbPicture HalvePicture(const ArgbPicture& picture) {
  ArgbPicture out(std::max(1u, picture.width / 2), std::max(1u, picture.height / 2));
  // On a little-endian machine a 0xAARRGGBB word already lies in memory as A8R8G8B8, so the region
  // points at the picture's own pixels without a copy.
  gpu::PixelRegion src{gpu::Format::kA8R8G8B8, picture.width, picture.height,
                       static_cast<int32_t>(picture.width * 4),
                       reinterpret_cast<const uint8_t*>(picture.pixels.data())};
  // Through the layer's own box filter, so the generator's levels match what the engine
  // would make from the top level.
  std::vector<uint8_t> bytes(out.pixels.size() * 4);
  gpu::MutablePixelRegion dst{gpu::Format::kA8R8G8B8, out.width, out.height,
                              static_cast<int32_t>(out.width * 4), bytes.data()};
  std::vector<uint32_t> argb;
  // If either step fails, the result keeps its halved size and the opaque black its constructor
  // filled in.
  if (gpu::LoadPixels(dst, src, gpu::ImageFilter::kBox, gpu::kNoColorKey) == gpu::kOk &&
      gpu::ReadArgb(dst.Const(), &argb)) {
    out.pixels = argb;
  }
  return out;
}

std::vector<ArgbPicture> MipChain(const ArgbPicture& picture, uint32_t levels) {
  // The given picture is always level 0, even for `levels` of 0. Sides stop at 1, so a 4x2 picture
  // with 4 levels gives 4x2, 2x1, 1x1 and 1x1 again.
  std::vector<ArgbPicture> chain{picture};
  while (chain.size() < levels) chain.push_back(HalvePicture(chain.back()));
  return chain;
}

std::vector<uint8_t> WriteBmp(const ArgbPicture& picture, int bits) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint8_t> index;
  if (bits == 8) {
    for (uint32_t c : picture.pixels) {
      const uint32_t rgb = c & 0xFFFFFF;
      if (index.count(rgb)) continue;
      // Tested before a new colour is added, so indices stay within 0..255 and fit the byte; the
      // 257th distinct colour ends the call. Alpha is masked off first, so pixels differing only
      // in alpha share an entry.
      if (palette.size() == 256) return {};
      index[rgb] = static_cast<uint8_t>(palette.size());
      palette.push_back(rgb);
    }
  }
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4
  // = 12 bytes, 9 of colour and 3 of zero.
  const uint32_t stride = (picture.width * bits + 31) / 32 * 4;
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32(offset + stride * picture.height);
  w.U32(0);
  w.U32(offset);
  w.U32(40);
  w.I32(static_cast<int32_t>(picture.width));
  w.I32(static_cast<int32_t>(picture.height));
  w.U16(1);
  w.U16(static_cast<uint16_t>(bits));
  w.U32(0);  // no compression
  w.U32(stride * picture.height);
  w.U32(3780);  // 96 pixels per inch
  w.U32(3780);
  w.U32(static_cast<uint32_t>(palette.size()));
  w.U32(0);
  for (uint32_t c : palette) w.U32(c);
  for (uint32_t row = 0; row < picture.height; ++row) {
    // The positive height in the header means bottom row first, so the picture's rows are read
    // from the last up.
    const uint32_t y = picture.height - 1 - row;
    const size_t start = w.Size();
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.At(x, y);
      switch (bits) {
        case 8: w.U8(index[c & 0xFFFFFF]); break;
        case 16:
          // Keeps the top 5 bits of each channel: 0xFF8040 gives 31, 16 and 8, packed as 0x7E08.
          w.U16(static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F)));
          break;
        case 24:
          w.U8(static_cast<uint8_t>(c));
          w.U8(static_cast<uint8_t>(c >> 8));
          w.U8(static_cast<uint8_t>(c >> 16));
          break;
        default: w.U32(c | 0xFF000000u); break;
      }
    }
    while (w.Size() - start < stride) w.U8(0);
  }
  return w.Bytes();
}

std::vector<uint8_t> WriteTga(const ArgbPicture& picture, int bits, bool rle, bool topDown) {
  if (bits != 16 && bits != 24 && bits != 32) return {};
  ByteWriter w;
  w.U8(0);                  // no identification field
  w.U8(0);                  // no colour map
  w.U8(rle ? 10 : 2);       // true colour
  w.U16(0);
  w.U16(0);
  w.U8(0);
  w.U16(0);                 // origin
  w.U16(0);
  w.U16(static_cast<uint16_t>(picture.width));
  w.U16(static_cast<uint16_t>(picture.height));
  w.U8(static_cast<uint8_t>(bits));
  // The low bits tell a reader how many alpha bits a pixel has; bit 0x20 must agree with the row
  // order chosen below.
  w.U8(static_cast<uint8_t>((bits == 32 ? 8 : bits == 16 ? 1 : 0) | (topDown ? 0x20 : 0)));
  auto pixel = [&](ByteWriter& out, uint32_t c) {
    if (bits == 16) {
      out.U16(static_cast<uint16_t>((c >> 24 >= 128 ? 0x8000 : 0) | ((c >> 19) & 0x1F) << 10 |
                                    ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F)));
    } else {
      out.U8(static_cast<uint8_t>(c));
      out.U8(static_cast<uint8_t>(c >> 8));
      out.U8(static_cast<uint8_t>(c >> 16));
      if (bits == 32) out.U8(static_cast<uint8_t>(c >> 24));
    }
  };
  std::vector<uint32_t> order;  // pixels in file order
  order.reserve(picture.pixels.size());
  for (uint32_t row = 0; row < picture.height; ++row) {
    const uint32_t y = topDown ? row : picture.height - 1 - row;
    for (uint32_t x = 0; x < picture.width; ++x) order.push_back(picture.At(x, y));
  }
  if (!rle) {
    for (uint32_t c : order) pixel(w, c);
    return w.Bytes();
  }
  // Runs of equal pixels become run packets, the rest raw packets; packets cross rows.
  size_t i = 0;
  while (i < order.size()) {
    size_t run = 1;
    while (i + run < order.size() && run < 128 && order[i + run] == order[i]) ++run;
    // A packet header holds its length minus one in 7 bits, hence the limit of 128. Five equal
    // pixels become 0x84 and one pixel value.
    if (run >= 2) {
      w.U8(static_cast<uint8_t>(0x80 | (run - 1)));
      pixel(w, order[i]);
      i += run;
      continue;
    }
    size_t raw = 1;
    // Stops before the next equal pair so that the pair can open a run packet. For A B C C the raw
    // packet takes A and B (header 0x01), then C C follows as 0x81 and one C. The last pixel has
    // no successor to compare and is simply taken.
    while (i + raw < order.size() && raw < 128 &&
           !(i + raw + 1 < order.size() && order[i + raw] == order[i + raw + 1])) {
      ++raw;
    }
    w.U8(static_cast<uint8_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) pixel(w, order[i + k]);
    i += raw;
  }
  return w.Bytes();
}

std::vector<uint8_t> WriteDds(const std::vector<ArgbPicture>& levels, gpu::Format format) {
  struct Layout {
    gpu::Format format;
    uint32_t bits, red, green, blue, alpha;
  };
  static constexpr Layout kLayouts[] = {
      {gpu::Format::kR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
      {gpu::Format::kX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {gpu::Format::kA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {gpu::Format::kA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {gpu::Format::kR8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
      {gpu::Format::kX8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
      {gpu::Format::kA8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
  };
  const Layout* layout = nullptr;
  for (const Layout& l : kLayouts)
    if (l.format == format) layout = &l;
  const bool blocks = gpu::IsBlockCompressed(format);
  // Block formats have no entry in the table, so `layout` is null for them and is read only in the
  // uncompressed branch below.
  if (levels.empty() || (!blocks && layout == nullptr)) return {};
  const ArgbPicture& top = levels[0];
  ByteWriter w;
  w.Raw("DDS ", 4);
  w.U32(124);
  const uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                 kMipCount = 0x20000, kLinearSize = 0x80000;
  w.U32(kCaps | kHeight | kWidth | kPixelFormat | (levels.size() > 1 ? kMipCount : 0) |
        (blocks ? kLinearSize : kPitch));
  w.U32(top.height);
  w.U32(top.width);
  // This field is the byte size of the whole top level for block formats but of one row for the
  // others, matching the flag set above.
  w.U32(blocks ? static_cast<uint32_t>(gpu::FormatLevelBytes(format, top.width, top.height))
               : gpu::FormatRowBytes(format, top.width));
  w.U32(0);  // depth
  w.U32(levels.size() > 1 ? static_cast<uint32_t>(levels.size()) : 0);
  for (int i = 0; i < 11; ++i) w.U32(0);
  // Pixel format.
  w.U32(32);
  if (blocks) {
    w.U32(0x4);
    // The enumerator's own value is written as the four-character code, so the file is readable
    // only while the block formats' enumerators equal those codes.
    w.U32(static_cast<uint32_t>(format));
    for (int i = 0; i < 5; ++i) w.U32(0);
  } else {
    w.U32(0x40 | (layout->alpha != 0 ? 0x1 : 0));
    w.U32(0);
    w.U32(layout->bits);
    w.U32(layout->red);
    w.U32(layout->green);
    w.U32(layout->blue);
    w.U32(layout->alpha);
  }
  w.U32(0x1000 | (levels.size() > 1 ? 0x400008 : 0));  // texture; complex, mipmap
  for (int i = 0; i < 4; ++i) w.U32(0);
  // Levels follow each other without gaps or a table of offsets; a reader derives each position
  // from the top size, so every level must be the halving of the one before.
  for (const ArgbPicture& level : levels) {
    std::vector<uint8_t> bytes(gpu::FormatLevelBytes(format, level.width, level.height));
    gpu::MutablePixelRegion dst{format, level.width, level.height,
                                static_cast<int32_t>(gpu::FormatRowBytes(format, level.width)), bytes.data()};
    // One level that cannot be converted discards the whole file, header included.
    if (!gpu::WriteArgb(dst, level.pixels.data())) return {};
    w.Raw(bytes.data(), bytes.size());
  }
  return w.Bytes();
}
