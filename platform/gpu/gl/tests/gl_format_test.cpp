// Formats on the OpenGL device: every colour and block format, uploaded in the layer's
// own byte layout, samples as the colours those bytes mean (the X formats with alpha 1,
// the 1555 alpha bit kept), and the colour formats read back as the bytes that went up.
#include <cstring>

#include "platform/gpu/gl/tests/gl_test_support.h"

using namespace gpu;
using namespace gltest;

namespace {

struct FormatCase {
  const char* name;
  Format format;
  std::vector<uint8_t> level;       // a 4x4 level, rows top first
  uint32_t sampled[4];              // texels (0,0)..(3,0) as 0xAARRGGBB
  std::vector<uint8_t> readBack;    // row 0 read back in the format (empty: not readable)
};

std::vector<uint8_t> Rows32(const uint32_t (&row)[4]) {
  std::vector<uint8_t> out;
  for (int y = 0; y < 4; ++y) {
    for (uint32_t v : row) {
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
    }
  }
  return out;
}

std::vector<uint8_t> Rows16(const uint16_t (&row)[4]) {
  std::vector<uint8_t> out;
  for (int y = 0; y < 4; ++y) {
    for (uint16_t v : row) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    }
  }
  return out;
}

std::vector<uint8_t> Row0(const std::vector<uint8_t>& level, uint32_t rowBytes) {
  return std::vector<uint8_t>(level.begin(), level.begin() + rowBytes);
}

// A colour block: c0 red, c1 blue; every row uses the index byte `indices`.
std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, uint8_t indices) {
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), indices, indices, indices, indices};
}

std::vector<FormatCase> Cases() {
  std::vector<FormatCase> cases;
  {
    const uint32_t row[4] = {0x80FF4000, 0x00000000, 0xFF123456, 0x7F808080};
    cases.push_back({"A8R8G8B8", Format::kA8R8G8B8, Rows32(row), {0x80FF4000, 0x00000000, 0xFF123456, 0x7F808080},
                     Row0(Rows32(row), 16)});
  }
  {
    const uint32_t row[4] = {0x12345678, 0x00FF0000, 0xAB00FF00, 0x000000FF};
    const uint32_t back[4] = {0xFF345678, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    cases.push_back({"X8R8G8B8", Format::kX8R8G8B8, Rows32(row), {0xFF345678, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                     Row0(Rows32(back), 16)});
  }
  {
    const uint16_t row[4] = {0xF800, 0x07E0, 0x001F, 0x0000};
    cases.push_back({"R5G6B5", Format::kR5G6B5, Rows16(row), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000},
                     Row0(Rows16(row), 8)});
  }
  {
    const uint16_t row[4] = {0x7C00, 0x03E0, 0x801F, 0x0000};
    const uint16_t back[4] = {0xFC00, 0x83E0, 0x801F, 0x8000};  // the unused bit reads set
    cases.push_back({"X1R5G5B5", Format::kX1R5G5B5, Rows16(row), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000},
                     Row0(Rows16(back), 8)});
  }
  {
    const uint16_t row[4] = {0x7C00, 0x83E0, 0x801F, 0x8000};
    cases.push_back({"A1R5G5B5", Format::kA1R5G5B5, Rows16(row), {0x00FF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000},
                     Row0(Rows16(row), 8)});
  }
  {
    const uint16_t row[4] = {0x8F40, 0xF00F, 0x0F00, 0xFFFF};
    cases.push_back({"A4R4G4B4", Format::kA4R4G4B4, Rows16(row), {0x88FF4400, 0xFF0000FF, 0x00FF0000, 0xFFFFFFFF},
                     Row0(Rows16(row), 8)});
  }
  // Texels 0 and 2 take colour 0 (red), 1 and 3 colour 1 (blue).
  const std::vector<uint8_t> colours = ColourBlock(0xF800, 0x001F, 0x44);
  cases.push_back({"DXT1", Format::kDxt1, colours, {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}, {}});
  // c0 <= c1: three colours and transparent black at index 3.
  cases.push_back({"DXT1 with transparency", Format::kDxt1, ColourBlock(0x001F, 0xF800, 0xDC),
                   {0xFF0000FF, 0x00000000, 0xFFFF0000, 0x00000000}, {}});
  {
    // Explicit 4-bit alpha: row 0 is F, 0, 8, F.
    std::vector<uint8_t> block = {0x0F, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    block.insert(block.end(), colours.begin(), colours.end());
    const uint32_t expected[4] = {0xFFFF0000, 0x000000FF, 0x88FF0000, 0xFF0000FF};
    for (Format f : {Format::kDxt2, Format::kDxt3}) {
      FormatCase c{f == Format::kDxt2 ? "DXT2" : "DXT3", f, block, {}, {}};
      std::memcpy(c.sampled, expected, sizeof(expected));
      cases.push_back(c);
    }
  }
  {
    // Interpolated alpha 255 / 0; row 0 indices 0, 1, 1, 0, the other rows 0.
    std::vector<uint8_t> block = {0xFF, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00};
    block.insert(block.end(), colours.begin(), colours.end());
    const uint32_t expected[4] = {0xFFFF0000, 0x000000FF, 0x00FF0000, 0xFF0000FF};
    for (Format f : {Format::kDxt4, Format::kDxt5}) {
      FormatCase c{f == Format::kDxt4 ? "DXT4" : "DXT5", f, block, {}, {}};
      std::memcpy(c.sampled, expected, sizeof(expected));
      cases.push_back(c);
    }
  }
  return cases;
}

}  // namespace

TEST(GlFormatTest, EachFormatSamplesAsItsBytesMean) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  TextureHandle target;
  const SurfaceHandle targetLevel = MakeRenderTexture(d, 4, 4, &target);
  SurfaceHandle back;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  FlatStates(d);
  for (const FormatCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const TextureHandle t = MakeTexture(d, c.format, 4, 4, c.level);
    ASSERT_TRUE(t);
    ASSERT_EQ(d->SetRenderTarget(targetLevel, SurfaceHandle{}), kOk);
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0x5A5A5A5A, 1.0f, 0), kOk);
    UseTexturePoint(d, t);
    DrawVertices(d, Quad(0, 0, 4, 4));
    const std::vector<uint8_t> row = ReadSurface(d, targetLevel);
    for (int i = 0; i < 4; ++i) {
      uint32_t got;
      std::memcpy(&got, row.data() + 4 * i, 4);
      EXPECT_EQ(got, c.sampled[i]) << "texel " << i << std::hex << " got 0x" << got;
    }
    if (!c.readBack.empty()) {
      SurfaceHandle level;
      ASSERT_EQ(d->GetTextureLevel(t, 0, &level), kOk);
      EXPECT_EQ(Row0(ReadSurface(d, level), FormatRowBytes(c.format, 4)), c.readBack);
    }
    ASSERT_EQ(d->SetRenderTarget(back, SurfaceHandle{}), kOk);
    ASSERT_EQ(d->SetTexture(0, TextureHandle{}), kOk);
    ASSERT_EQ(d->ReleaseTexture(t), kOk);
  }
  EXPECT_EQ(d->ReleaseTexture(target), kOk);
}

// Short mip chains are complete: a two-level texture minified onto its second level
// samples that level, not nothing.
TEST(GlFormatTest, ShortMipChainsSample) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(8, 8));
  Device* d = f.device.get();
  TextureHandle sys, tex;
  ASSERT_EQ(d->CreateTexture(16, 16, 2, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &sys), kOk);
  ASSERT_EQ(d->TextureLevelCount(sys), 2u);
  for (uint32_t level = 0; level < 2; ++level) {
    LockedRect lr;
    ASSERT_EQ(d->LockTexture(sys, level, nullptr, 0, &lr), kOk);
    const uint32_t size = 16 >> level;
    const uint32_t colour = level == 0 ? 0xFFFF0000 : 0xFF00FF00;
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colour, 4);
    }
    ASSERT_EQ(d->UnlockTexture(sys, level), kOk);
  }
  ASSERT_EQ(d->CreateTexture(16, 16, 2, 0, Format::kA8R8G8B8, Pool::kDefault, &tex), kOk);
  ASSERT_EQ(d->UpdateTexture(sys, tex), kOk);
  FlatStates(d);
  UseTexturePoint(d, tex);
  d->SetStageState(0, StageState::kMipFilter, kFilterPoint);
  DrawVertices(d, Quad(0, 0, 8, 8));  // 16 texels on 8 pixels: level 1
  EXPECT_EQ(ReadBack(d)[4 * 8 + 4], 0xFF00FF00u);
  d->SetTexture(0, TextureHandle{});
  EXPECT_EQ(d->ReleaseTexture(tex), kOk);
  EXPECT_EQ(d->ReleaseTexture(sys), kOk);
}
