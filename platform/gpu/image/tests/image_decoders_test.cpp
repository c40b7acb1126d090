// Picture files: what each decoder reports and produces for the layouts the writers make
// and for hand-made files of the rarer layouts, and how damaged headers are refused.
#include "platform/gpu/image/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/util/byte_io.h"
#include "tools/lib/image_writer.h"

using namespace gpu;

namespace {

// A small picture with every channel varying, opaque unless `alpha`.
ArgbPicture TestPicture(uint32_t w, uint32_t h, bool alpha) {
  ArgbPicture p(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Alpha runs from 0 in the left column to 255 in the right one; at width 13, column 6 gets 6
      // * 255 / 12 = 127. A width of 1 divides by 1 instead of zero.
      const uint32_t a = alpha ? (x * 255 / (w > 1 ? w - 1 : 1)) : 255;
      // The masks let the channels wrap instead of carrying into their neighbours. Each channel
      // follows x and y differently, so swapped channels or flipped rows show up as differences.
      p.At(x, y) = a << 24 | ((x * 37 + y * 11) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 | ((x * y * 7) & 0xFF);
    }
  return p;
}

// Largest channel difference between a decoded level and the picture.
uint32_t MaxDifference(const PixelImage& image, const ArgbPicture& picture, bool compareAlpha) {
  std::vector<uint32_t> argb;
  EXPECT_TRUE(ReadArgb(RegionOf(image), &argb));
  // Larger than any channel difference can be, so a wrong pixel count fails every tolerance and
  // the loop does not index past the picture.
  if (argb.size() != picture.pixels.size()) return 1000;
  uint32_t worst = 0;
  for (size_t i = 0; i < argb.size(); ++i) {
    for (int shift = compareAlpha ? 24 : 16; shift >= 0; shift -= 8) {
      // Signed values, so the difference can go below zero before its absolute value is taken.
      const int a = static_cast<int>((argb[i] >> shift) & 0xFF);
      const int b = static_cast<int>((picture.pixels[i] >> shift) & 0xFF);
      worst = std::max(worst, static_cast<uint32_t>(std::abs(a - b)));
    }
  }
  return worst;
}

std::vector<uint8_t> Bytes(const ByteWriter& w) { return w.Bytes(); }

}  // namespace

TEST(ImageFiles, WrittenPicturesReportAndDecodeAsStored) {
  const ArgbPicture opaque = TestPicture(13, 7, false);  // odd sides: row padding, part blocks
  const ArgbPicture clear = TestPicture(13, 7, true);
  struct Case {
    const char* name;
    // Called inside the loop, so a writer that fails is reported under the name of its case.
    std::function<std::vector<uint8_t>()> write;
    ImageFileType type;
    Format format;
    // Null where the pixels are not compared here; such a case still has to report and decode with
    // the expected type, format and size.
    const ArgbPicture* picture;
    // Follows from the channel depth: widened 5-bit levels lie 8 or 9 apart, so the nearest is at
    // most 4 away, while 4-bit levels are 17 apart and can miss by 8.
    uint32_t tolerance;  // per channel
    bool alpha;
  } cases[] = {
      {"bmp8", [&] { return WriteBmp(TestPicture(8, 8, false), 8); }, ImageFileType::kBmp, Format::kX8R8G8B8, nullptr, 0, false},
      {"bmp16", [&] { return WriteBmp(opaque, 16); }, ImageFileType::kBmp, Format::kX1R5G5B5, &opaque, 8, false},
      {"bmp24", [&] { return WriteBmp(opaque, 24); }, ImageFileType::kBmp, Format::kX8R8G8B8, &opaque, 0, false},
      {"bmp32", [&] { return WriteBmp(opaque, 32); }, ImageFileType::kBmp, Format::kX8R8G8B8, &opaque, 0, false},
      {"tga16", [&] { return WriteTga(clear, 16, false); }, ImageFileType::kTga, Format::kA1R5G5B5, nullptr, 4, false},
      {"tga24", [&] { return WriteTga(opaque, 24, false); }, ImageFileType::kTga, Format::kX8R8G8B8, &opaque, 0, false},
      {"tga24 rle", [&] { return WriteTga(opaque, 24, true); }, ImageFileType::kTga, Format::kX8R8G8B8, &opaque, 0, false},
      {"tga32 rle top-down", [&] { return WriteTga(clear, 32, true, true); }, ImageFileType::kTga, Format::kA8R8G8B8, &clear, 0, true},
      {"dds565", [&] { return WriteDds({opaque}, Format::kR5G6B5); }, ImageFileType::kDds, Format::kR5G6B5, &opaque, 4, false},
      {"dds1555", [&] { return WriteDds({opaque}, Format::kA1R5G5B5); }, ImageFileType::kDds, Format::kA1R5G5B5, &opaque, 4, true},
      {"dds4444", [&] { return WriteDds({clear}, Format::kA4R4G4B4); }, ImageFileType::kDds, Format::kA4R4G4B4, &clear, 8, true},
      {"dds888", [&] { return WriteDds({opaque}, Format::kR8G8B8); }, ImageFileType::kDds, Format::kX8R8G8B8, &opaque, 0, false},
      {"dds8888", [&] { return WriteDds({clear}, Format::kA8R8G8B8); }, ImageFileType::kDds, Format::kA8R8G8B8, &clear, 0, true},
      {"dxt1", [&] { return WriteDds({opaque}, Format::kDxt1); }, ImageFileType::kDds, Format::kDxt1, nullptr, 0, false},
      {"dxt5", [&] { return WriteDds({clear}, Format::kDxt5); }, ImageFileType::kDds, Format::kDxt5, nullptr, 0, false},
      {"png", [&] { return WritePng(opaque, false); }, ImageFileType::kPng, Format::kX8R8G8B8, &opaque, 0, false},
      {"png alpha", [&] { return WritePng(clear, true); }, ImageFileType::kPng, Format::kA8R8G8B8, &clear, 0, true},
      {"jpeg", [&] { return WriteJpeg(ArgbPicture(16, 16, 0xFF3070B0), 95); }, ImageFileType::kJpeg, Format::kX8R8G8B8, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = c.write();
    ASSERT_FALSE(file.empty());
    ImageInfo info;
    ASSERT_EQ(GetImageInfo(file.data(), file.size(), &info), kOk);
    EXPECT_EQ(info.fileType, c.type);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.mipLevels, 1u);
    PixelImage image;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), 0, &image), kOk);
    // The header-only path and the decoding path must agree on the format, not just each match the
    // file.
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, info.width);
    EXPECT_EQ(image.height, info.height);
    if (c.picture != nullptr) {
      // MaxDifference compares only pixel counts, so 7x13 would pass there as 13x7; checking the
      // width rules that out.
      EXPECT_EQ(image.width, c.picture->width);
      EXPECT_LE(MaxDifference(image, *c.picture, c.alpha), c.tolerance);
    }
  }
}

TEST(ImageFiles, LossyAndPalettedPicturesKeepTheirColours) {
  // A flat 5-6-5 colour survives DXT exactly; JPEG stays close on a flat field; an 8-bit
  // BMP keeps every palette colour.
  const ArgbPicture flat(8, 8, 0xFF8410C6);  // exact in 5-6-5
  // The colour is exact because its channels are widened values: 0x84 is 16 in five bits (128 |
  // 4), 0x10 is 4 in six bits and 0xC6 is 24 in five bits (192 | 6).
  for (Format f : {Format::kDxt1, Format::kDxt3, Format::kDxt5}) {
    const std::vector<uint8_t> file = WriteDds({flat}, f);
    PixelImage image;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), 0, &image), kOk);
    std::vector<uint32_t> argb;
    ASSERT_TRUE(ReadArgb(RegionOf(image), &argb));
    // Alpha is part of this comparison, so the DXT3 and DXT5 alpha blocks must decode to full
    // opacity as well.
    for (uint32_t c : argb) EXPECT_EQ(c, flat.pixels[0]) << FormatName(f);
  }
  const std::vector<uint8_t> jpeg = WriteJpeg(ArgbPicture(16, 16, 0xFF3070B0), 95);
  PixelImage image;
  ASSERT_EQ(DecodeImage(jpeg.data(), jpeg.size(), 0, &image), kOk);
  EXPECT_LE(MaxDifference(image, ArgbPicture(16, 16, 0xFF3070B0), false), 3u);

  ArgbPicture palette(8, 8);
  // Gives 64 distinct colours, few enough for an 8-bit palette. Even the largest product, at i =
  // 63, stays below 2^24 and leaves the alpha byte alone.
  for (uint32_t i = 0; i < 64; ++i) palette.pixels[i] = 0xFF000000u | (i * 0x030507u);
  const std::vector<uint8_t> bmp = WriteBmp(palette, 8);
  // Decodes into the image that still holds the 16x16 JPEG, so old pixels or sizes left behind
  // would make the comparison fail.
  ASSERT_EQ(DecodeImage(bmp.data(), bmp.size(), 0, &image), kOk);
  EXPECT_EQ(MaxDifference(image, palette, true), 0u);
}

TEST(ImageFiles, RarerLayoutsDecode) {
  // 3x2 RLE8 BMP: bottom row a run of three index-1 pixels, end of line; top row three
  // pixels stored as they are (2, 1, 2) with their pad byte; end of picture.
  ByteWriter rle;
  rle.Raw("BM", 2);
  // The file size field stays zero in these hand-made BMPs, so decoding must not depend on it.
  rle.U32(0);
  rle.U32(0);
  // Offset of the pixel data: 14 bytes of file header, 40 of info header and three palette entries
  // of 4 bytes, 66 in all. It has to agree with the colour count of 3 written below.
  rle.U32(14 + 40 + 3 * 4);
  rle.U32(40);
  rle.I32(3);
  rle.I32(2);
  rle.U16(1);
  rle.U16(8);
  rle.U32(1);  // RLE8
  rle.U32(0);
  rle.U32(0);
  rle.U32(0);
  rle.U32(3);
  rle.U32(0);
  rle.U32(0x000000);
  // Palette entries are 0x00RRGGBB when read as little-endian numbers, so index 1 is red and index
  // 2 is green.
  rle.U32(0x00FF0000);
  rle.U32(0x0000FF00);
  // BMP rows run bottom up, so the run of index 1 that comes first here supplies the last three
  // expected pixels, all red, and 2, 1, 2 gives green, red, green for the top row.
  for (uint8_t b : {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1}) rle.U8(b);

  // 1-bit BMP, 9 pixels wide (two bytes a row plus padding), top-down.
  ByteWriter mono;
  mono.Raw("BM", 2);
  mono.U32(0);
  mono.U32(0);
  mono.U32(14 + 40 + 8);
  mono.U32(40);
  mono.I32(9);
  // A negative height marks top-down rows. Taken as unsigned it would be about four billion rows.
  mono.I32(-1);
  mono.U16(1);
  mono.U16(1);
  // Six zero fields end the header, among them the compression (none) and the colour count, where
  // zero means the full palette of two for 1-bit pixels.
  for (int i = 0; i < 6; ++i) mono.U32(0);
  mono.U32(0x000000);
  mono.U32(0xFFFFFF);
  // The highest bit is the leftmost pixel: 0xA0 is white, black, white and five black, and the top
  // bit of 0x80 is the ninth pixel, white. Two more bytes pad the row to four.
  for (uint8_t b : {0xA0, 0x80, 0, 0}) mono.U8(b);

  // 16-bit 5-6-5 BMP with bit fields, 1x1.
  ByteWriter fields;
  fields.Raw("BM", 2);
  fields.U32(0);
  fields.U32(0);
  fields.U32(14 + 40 + 12);
  fields.U32(40);
  fields.I32(1);
  fields.I32(1);
  fields.U16(1);
  fields.U16(16);
  // Compression 3 announces bit fields: the red, green and blue masks follow the 40-byte header,
  // which is why the pixel offset above adds 12.
  fields.U32(3);
  for (int i = 0; i < 5; ++i) fields.U32(0);
  fields.U32(0xF800);
  fields.U32(0x07E0);
  fields.U32(0x001F);
  // Only the red bits are set, and 31 widens to 255, hence the expected pure red. The zero after
  // it pads the 2-byte row to four bytes.
  fields.U16(0xF800);
  fields.U16(0);

  // Colour-mapped RLE TGA 3x1 with a 24-bit map starting at entry 4, and an 8-bit grey TGA.
  ByteWriter mapped;
  for (uint8_t b : {0, 1, 9}) mapped.U8(b);
  // The map's first index is 4 and it holds 2 entries, so pixel values 4 and 5 select the first
  // and second stored colour. Using them as plain positions would read past the map.
  mapped.U16(4);
  mapped.U16(2);
  mapped.U8(24);
  mapped.U16(0);
  mapped.U16(0);
  mapped.U16(3);
  mapped.U16(1);
  mapped.U8(8);
  // This descriptor bit puts the origin at the top left; the grey file below leaves it clear,
  // which means bottom up.
  mapped.U8(0x20);
  for (uint8_t b : {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}) mapped.U8(b);  // red, green
  // The high bit of a packet byte marks a run and the low seven bits hold the count less one: 0x81
  // repeats one index twice, 0x00 introduces a single raw index.
  for (uint8_t b : {0x81, 4, 0x00, 5}) mapped.U8(b);  // run of 2 x entry 4, raw entry 5
  ByteWriter grey;
  for (uint8_t b : {0, 0, 3, 0, 0, 0, 0, 0}) grey.U8(b);
  grey.U16(0);
  grey.U16(0);
  grey.U16(2);
  grey.U16(1);
  grey.U8(8);
  grey.U8(0);
  grey.U8(0x40);
  grey.U8(0xC0);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    ImageFileType type;
    std::vector<uint32_t> pixels;  // ARGB, top row first
  } cases[] = {
      {"rle8", Bytes(rle), ImageFileType::kBmp,
       {0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}},
      {"mono", Bytes(mono), ImageFileType::kBmp,
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
      {"565 fields", Bytes(fields), ImageFileType::kBmp, {0xFFFF0000}},
      {"mapped rle", Bytes(mapped), ImageFileType::kTga, {0xFFFF0000, 0xFFFF0000, 0xFF00FF00}},
      {"grey", Bytes(grey), ImageFileType::kTga, {0xFF404040, 0xFFC0C0C0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelImage image;
    ASSERT_EQ(DecodeImage(c.file.data(), c.file.size(), 0, &image), kOk);
    EXPECT_EQ(DetectImageFileType(c.file.data(), c.file.size()), c.type);
    std::vector<uint32_t> argb;
    ASSERT_TRUE(ReadArgb(RegionOf(image), &argb));
    // Comparing whole vectors checks the pixel count and the row order along with the colours.
    EXPECT_EQ(argb, c.pixels);
  }
}

TEST(ImageFiles, DdsLevelsAreFoundByTheirSizes) {
  const std::vector<ArgbPicture> chain = MipChain(TestPicture(256, 256, false), 9);
  const std::vector<uint8_t> file = WriteDds(chain, Format::kDxt1);
  // The 128 bytes are the 4-byte signature and the 124-byte header. DXT1 takes 8 bytes a block:
  // 32768 + 8192 + 2048 + 512 + 128 + 32 for sides 256 to 8, then 8 each for sides 4, 2 and 1,
  // together 43704.
  ASSERT_EQ(file.size(), 128u + 43704u);
  ImageInfo info;
  ASSERT_EQ(GetImageInfo(file.data(), file.size(), &info), kOk);
  EXPECT_EQ(info.mipLevels, 9u);
  EXPECT_EQ(info.levelBytes, 43704u);
  EXPECT_EQ(info.fileBitsPerPixel, 1u);
  for (uint32_t level = 0; level < 9; ++level) {
    PixelImage image;
    ASSERT_EQ(DecodeImage(file.data(), file.size(), level, &image), kOk);
    EXPECT_EQ(image.width, 256u >> level);
    EXPECT_EQ(image.bytes.size(), FormatLevelBytes(Format::kDxt1, 256u >> level, 256u >> level));
  }
  PixelImage image;
  // Levels count from 0 to 8, so 9 is the first one out of range.
  EXPECT_EQ(DecodeImage(file.data(), file.size(), 9, &image), kInvalidCall);
  // A level count the bytes cannot hold, and a file cut inside its last level.
  std::vector<uint8_t> more = file;
  // The level count sits 24 bytes into the header, after the 4-byte signature. One level more than
  // the data holds must already be refused.
  more[4 + 24] = 10;
  EXPECT_EQ(GetImageInfo(more.data(), more.size(), &info), kInvalidCall);
  EXPECT_EQ(GetImageInfo(file.data(), file.size() - 1, &info), kInvalidCall);
  // Uncompressed 24-bit levels are counted at 3 bytes a pixel.
  const std::vector<uint8_t> rgb = WriteDds(MipChain(TestPicture(4, 2, false), 3), Format::kR8G8B8);
  ASSERT_EQ(GetImageInfo(rgb.data(), rgb.size(), &info), kOk);
  // The levels are 4x2, 2x1 and 1x1: the shorter side stops at 1 while the other goes on halving.
  // Rows carry no padding, so 11 pixels make 33 bytes.
  EXPECT_EQ(info.levelBytes, (8u + 2u + 1u) * 3u);
  EXPECT_EQ(info.fileBitsPerPixel, 24u);
}

TEST(ImageFiles, DamagedHeadersAreRefusedBeforeAllocating) {
  const std::vector<uint8_t> bmp = WriteBmp(TestPicture(4, 4, false), 24);
  const std::vector<uint8_t> tga = WriteTga(TestPicture(4, 4, false), 24, true);
  const std::vector<uint8_t> dds = WriteDds({TestPicture(4, 4, false)}, Format::kDxt1);
  // Takes the file by value, so each case damages its own copy. The patch must lie within the
  // file, since nothing is appended.
  auto patched = [](std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
    return file;
  };
  // The offsets are fields of the file headers. BMP: 10 pixel offset, 14 header size, 18 width, 22
  // height, 30 compression. TGA: 12 width and height. DDS: 4 header size, 12 height and width, 28
  // level count, 84 four-character code, 112 cube map flags.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // kInvalidCall is expected for a recognised file whose fields make no sense, kNotAvailable for
    // an unknown type or a layout that is not supported.
    Result expected;
  } cases[] = {
      {"bmp huge width", patched(bmp, 18, {0xFF, 0xFF, 0xFF, 0x7F}), kInvalidCall},
      {"bmp height of 2^31", patched(bmp, 22, {0, 0, 0, 0x80}), kInvalidCall},
      {"bmp rows beyond the file", patched(bmp, 22, {0, 1, 0, 0}), kInvalidCall},
      {"bmp pixels past the end", patched(bmp, 10, {0xFF, 0xFF, 0, 0}), kInvalidCall},
      {"bmp unknown header size", patched(bmp, 14, {41, 0, 0, 0}), kInvalidCall},
      {"bmp embedded png", patched(bmp, 30, {5, 0, 0, 0}), kNotAvailable},
      // TGA has no signature: a header that does not hold together is no TGA at all.
      {"tga 65535 square", patched(tga, 12, {0xFF, 0xFF, 0xFF, 0xFF}), kNotAvailable},
      {"dds 65536 square", patched(dds, 12, {0, 0, 1, 0, 0, 0, 1, 0}), kInvalidCall},
      {"dds 4 billion levels", patched(dds, 28, {0xFF, 0xFF, 0xFF, 0xFF}), kInvalidCall},
      {"dds cube map", patched(dds, 112, {0, 2, 0, 0}), kNotAvailable},
      {"dds unknown four-cc", patched(dds, 84, {'A', 'T', 'I', '2'}), kNotAvailable},
      {"dds bad header size", patched(dds, 4, {0x7D}), kInvalidCall},
      {"not a picture", std::vector<uint8_t>(64, 0x55), kNotAvailable},
      {"empty", {}, kNotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageInfo info;
    EXPECT_EQ(GetImageInfo(c.file.data(), c.file.size(), &info), c.expected);
    // The info is new for every case, so a width other than zero would mean that a refused header
    // had still been reported.
    EXPECT_EQ(info.width, 0u);
    PixelImage image;
    EXPECT_EQ(DecodeImage(c.file.data(), c.file.size(), 0, &image), c.expected);
    EXPECT_TRUE(image.bytes.empty());
  }
}

TEST(ImageFiles, EveryCutOfAFileFailsCleanly) {
  // Each prefix of a valid file is refused or decodes without reading past its end (the
  // sanitizer build checks the reads). The TGA keeps type detection honest too.
  const std::vector<std::vector<uint8_t>> files = {
      WriteBmp(TestPicture(5, 3, false), 8),   WriteBmp(TestPicture(5, 3, false), 24),
      WriteTga(TestPicture(5, 3, true), 32, true), WriteDds(MipChain(TestPicture(8, 8, true), 4), Format::kDxt5),
      WritePng(TestPicture(5, 3, true), true), WriteJpeg(TestPicture(16, 16, false), 80),
  };
  for (const std::vector<uint8_t>& file : files) {
    // Starts with an empty input and stops one byte short of the full file.
    for (size_t n = 0; n < file.size(); ++n) {
      // Copied into a vector of exactly that size, so a read past the cut leaves the allocation
      // and the sanitizer notices it; a shorter length over the full buffer would hide it.
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
      ImageInfo info;
      PixelImage image;
      // Success is allowed: libjpeg, for one, fills in missing picture data after a warning. What
      // is accepted must then have a buffer of the full size for its format.
      if (GetImageInfo(cut.data(), cut.size(), &info) == kOk &&
          DecodeImage(cut.data(), cut.size(), 0, &image) == kOk) {
        EXPECT_EQ(image.bytes.size(), FormatLevelBytes(image.format, image.width, image.height));
      }
    }
  }
}
