// Fixed-function drawing on the OpenGL device: texture-stage operations and arguments,
// the texture factor, alpha blending and the alpha test, fog, pre-transformed vertices,
// flat and Gouraud shading, culling, depth bias and generated texture coordinates. Each
// behaviour is checked on chosen pixels against values worked out here, and the whole
// frame against a golden image (golden_image.h).
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/gpu/gl/gl_programs.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/gpu/gl/tests/golden_image.h"

using namespace gpu;
using namespace gltest;

namespace {

constexpr uint32_t kSize = 256;

// A colour's channel as 0..255 (shift 24 alpha, 16 red, 8 green, 0 blue).
int Ch(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Pixels within `tolerance` in red, green and blue.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
  for (int s : {16, 8, 0}) {
    if (std::abs(Ch(actual, s) - Ch(expected, s)) > tolerance) {
      char text[96];
      std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A float's bits, as float-valued states take them.
uint32_t Bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

Image Frame(Device* d) {
  Image image;
  image.pixels = ReadBack(d, &image.width, &image.height);
  return image;
}

// Draws `count` primitives from raw vertices of any format, from a fresh buffer.
void DrawRaw(Device* d, uint32_t format, const void* data, size_t bytes, Primitive type, uint32_t count) {
  const uint32_t stride = VertexFormatSize(format);
  VertexBufferHandle vb;
  ASSERT_EQ(d->CreateVertexBuffer(uint32_t(bytes), kUsageWriteOnly, format, Pool::kDefault, &vb), kOk);
  void* p = nullptr;
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 0, 0, &p), kOk);
  std::memcpy(p, data, bytes);
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
  ASSERT_EQ(d->SetStreamSource(0, vb, stride), kOk);
  ASSERT_EQ(d->SetVertexInput(format), kOk);
  ASSERT_EQ(d->BeginScene(), kOk);
  EXPECT_EQ(d->DrawPrimitive(type, 0, count), kOk) << GlLastProgramError(d);
  ASSERT_EQ(d->EndScene(), kOk);
  ASSERT_EQ(d->SetStreamSource(0, VertexBufferHandle{}, 0), kOk);
  ASSERT_EQ(d->ReleaseVertexBuffer(vb), kOk);
}

// Texture bytes from a function of the texel, 0xAARRGGBB.
TextureHandle MakeTextureOf(Device* d, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  for (uint32_t j = 0; j < h; ++j) {
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t c = texel(i, j);
      std::memcpy(&bytes[(size_t(j) * w + i) * 4], &c, 4);
    }
  }
  return MakeTexture(d, Format::kA8R8G8B8, w, h, bytes);
}

void SetStage(Device* d, uint32_t stage, uint32_t colorOp, uint32_t arg1, uint32_t arg2, uint32_t alphaOp,
              uint32_t alphaArg1, uint32_t alphaArg2) {
  d->SetStageState(stage, StageState::kColorOp, colorOp);
  d->SetStageState(stage, StageState::kColorArg1, arg1);
  d->SetStageState(stage, StageState::kColorArg2, arg2);
  d->SetStageState(stage, StageState::kAlphaOp, alphaOp);
  d->SetStageState(stage, StageState::kAlphaArg1, alphaArg1);
  d->SetStageState(stage, StageState::kAlphaArg2, alphaArg2);
}

void PointSampling(Device* d, uint32_t stage, uint32_t address = kAddressClamp) {
  d->SetStageState(stage, StageState::kMinFilter, kFilterPoint);
  d->SetStageState(stage, StageState::kMagFilter, kFilterPoint);
  d->SetStageState(stage, StageState::kMipFilter, kFilterNone);
  d->SetStageState(stage, StageState::kAddressU, address);
  d->SetStageState(stage, StageState::kAddressV, address);
}

// Every stage off and untextured, no texture transform or generated coordinates.
void ResetStages(Device* d) {
  for (uint32_t s = 0; s < kMaxStages; ++s) {
    SetStage(d, s, kOpDisable, kArgTexture, kArgCurrent, kOpDisable, kArgTexture, kArgCurrent);
    d->SetTexture(s, TextureHandle{});
    d->SetStageState(s, StageState::kTexCoordIndex, s);
    d->SetStageState(s, StageState::kTextureTransform, 0);
  }
}

// A left-handed perspective projection with a 90 degree field of view.
Matrix Perspective(float zn, float zf) {
  Matrix p;
  p.m[0] = 1.0f;
  p.m[5] = 1.0f;
  p.m[10] = zf / (zf - zn);
  p.m[11] = 1.0f;
  p.m[14] = -zn * zf / (zf - zn);
  p.m[15] = 0.0f;
  return p;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  }
  return r;
}

// Transformed vertices: position, diffuse, one coordinate pair.
struct PosColorTex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kPosColorTex = kVertexPosition | kVertexDiffuse | (1u << kVertexTexCountShift);

// Transformed vertices with a normal.
struct PosNormalColor {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
};
constexpr uint32_t kPosNormalColor = kVertexPosition | kVertexNormal | kVertexDiffuse;

// Pre-transformed vertices with specular: x, y, z, rhw, diffuse, specular, one pair.
struct ScreenSpecVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kScreenSpecFormat = kVertexTransformed | kVertexDiffuse | kVertexSpecular | (1u << kVertexTexCountShift);

// A quad from (x0, y0) to (x1, y1) at depth z in the camera's space, two triangles.
std::vector<PosColorTex> CameraQuad(float x0, float y0, float x1, float y1, float z, uint32_t color,
                                    float u1 = 1.0f, float v1 = 1.0f) {
  const PosColorTex a{x0, y1, z, color, 0, 0}, b{x1, y1, z, color, u1, 0}, c{x1, y0, z, color, u1, v1},
      e{x0, y0, z, color, 0, v1};
  return {a, b, c, a, c, e};
}

// A floor at height y from depth z0 to z1, x from -w to w, with `repeats` texture repeats.
std::vector<PosColorTex> Floor(float y, float z0, float z1, float w, uint32_t color, float repeats) {
  const PosColorTex a{-w, y, z1, color, 0, 0}, b{w, y, z1, color, repeats, 0}, c{w, y, z0, color, repeats, repeats},
      e{-w, y, z0, color, 0, repeats};
  return {a, b, c, a, c, e};
}

struct GlFixedFunctionTest : ::testing::Test {
  GlDeviceFixture f;
  Device* d = nullptr;
  void SetUp() override {
    ASSERT_TRUE(f.Make(kSize, kSize));
    d = f.device.get();
    FlatStates(d);
    ResetStages(d);
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
  }
  void Viewport(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    ASSERT_EQ(d->SetViewport(gpu::Viewport{x, y, w, h, 0.0f, 1.0f}), kOk);
  }
  uint32_t Pixel(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[size_t(y) * kSize + x]; }
};

// ---------------------------------------------------------------------------------------
// Stage operations and arguments.

TEST_F(GlFixedFunctionTest, StageOperationsCombineTexelDiffuseAndFactor) {
  // Texel (i, j) of an 8x8 texture, each 8x8 pixels on a 64x64 tile.
  auto texel = [](uint32_t i, uint32_t j) { return (i * 32 + 16) << 24 | (i * 32 + 16) << 16 | (j * 32 + 16) << 8 | 0x80u; };
  const TextureHandle t = MakeTextureOf(d, 8, 8, texel);
  const TextureHandle other = MakeTextureOf(d, 8, 8, [](uint32_t i, uint32_t) { return i < 4 ? 0xFF2040FFu : 0xFFFF4020u; });
  const uint32_t diffuse = 0xC0806040;
  const uint32_t factor = 0x80FF8000;
  d->SetRenderState(RenderState::kTextureFactor, factor);

  using Rgb3 = std::array<float, 3>;
  auto rgb = [](uint32_t c) { return Rgb3{Ch(c, 16) / 255.0f, Ch(c, 8) / 255.0f, Ch(c, 0) / 255.0f}; };
  auto alpha = [](uint32_t c) { return Ch(c, 24) / 255.0f; };
  auto each = [](const Rgb3& a, const Rgb3& b, float (*op)(float, float)) {
    return Rgb3{op(a[0], b[0]), op(a[1], b[1]), op(a[2], b[2])};
  };
  auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  struct Case {
    const char* name;
    std::function<void()> setup;
    // The colour expected from a texel of the main texture (0xAARRGGBB).
    std::function<Rgb3(uint32_t)> expected;
  };
  const Rgb3 D = rgb(diffuse), F = rgb(factor);
  const std::vector<Case> cases = {
      {"select texture", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSelectArg1, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return rgb(c); }},
      {"select diffuse as argument 2", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSelectArg2, kArgTexture, kArgDiffuse, kOpSelectArg2, kArgTexture, kArgDiffuse); },
       [&](uint32_t) { return D; }},
      {"modulate", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpModulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return each(rgb(c), D, [](float a, float b) { return a * b; }); }},
      {"add, clamped", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpAdd, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return each(rgb(c), D, [](float a, float b) { return std::min(a + b, 1.0f); }); }},
      {"modulate 2x", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpModulate2x, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return each(rgb(c), D, [](float a, float b) { return std::min(a * b * 2, 1.0f); }); }},
      {"subtract, clamped", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSubtract, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return each(rgb(c), D, [](float a, float b) { return std::max(a - b, 0.0f); }); }},
      {"blend by texture alpha", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpBlendTextureAlpha, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { const float a = alpha(c); Rgb3 r; for (int k = 0; k < 3; ++k) r[k] = rgb(c)[k] * a + D[k] * (1 - a); return r; }},
      {"add signed", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpAddSigned, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { Rgb3 r; for (int k = 0; k < 3; ++k) r[k] = std::clamp(rgb(c)[k] + D[k] - 0.5f, 0.0f, 1.0f); return r; }},
      {"select the texture factor", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSelectArg1, kArgFactor, kArgDiffuse, kOpSelectArg1, kArgFactor, kArgDiffuse); },
       [&](uint32_t) { return F; }},
      {"modulate by the texture factor", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpModulate, kArgTexture, kArgFactor, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return each(rgb(c), F, [](float a, float b) { return a * b; }); }},
      {"texture argument without a texture reads white", [&] { d->SetTexture(0, TextureHandle{}); SetStage(d, 0, kOpModulate, kArgTexture, kArgDiffuse, kOpModulate, kArgTexture, kArgDiffuse); },
       [&](uint32_t) { return D; }},
      {"two stages: current plus the factor", [&] {
         d->SetTexture(0, t);
         SetStage(d, 0, kOpModulate, kArgTexture, kArgCurrent, kOpModulate, kArgTexture, kArgCurrent);  // current = diffuse at stage 0
         SetStage(d, 1, kOpAdd, kArgFactor, kArgCurrent, kOpSelectArg1, kArgCurrent, kArgCurrent);
       },
       [&](uint32_t c) { Rgb3 r; for (int k = 0; k < 3; ++k) r[k] = sat(rgb(c)[k] * D[k] + F[k]); return r; }},
      {"a disabled stage ends the cascade", [&] {
         d->SetTexture(0, t);
         SetStage(d, 0, kOpSelectArg1, kArgTexture, kArgCurrent, kOpSelectArg1, kArgTexture, kArgCurrent);
         SetStage(d, 2, kOpSelectArg1, kArgFactor, kArgCurrent, kOpSelectArg1, kArgFactor, kArgCurrent);
       },
       [&](uint32_t c) { return rgb(c); }},
      {"complemented argument", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSelectArg1, kArgTexture | kArgComplement, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { Rgb3 r; for (int k = 0; k < 3; ++k) r[k] = 1 - rgb(c)[k]; return r; }},
      {"alpha replicated into colour", [&] { d->SetTexture(0, t); SetStage(d, 0, kOpSelectArg1, kArgTexture | kArgAlphaReplicate, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse); },
       [&](uint32_t c) { return Rgb3{alpha(c), alpha(c), alpha(c)}; }},
      {"second stage samples its own texture", [&] {
         d->SetTexture(0, t);
         d->SetTexture(1, other);
         SetStage(d, 0, kOpSelectArg1, kArgDiffuse, kArgCurrent, kOpSelectArg1, kArgDiffuse, kArgCurrent);
         SetStage(d, 1, kOpModulate, kArgTexture, kArgCurrent, kOpSelectArg1, kArgCurrent, kArgCurrent);
         d->SetStageState(1, StageState::kTexCoordIndex, 0);
       },
       [&](uint32_t c) {
         // Columns 0..3 of the second texture are one colour, 4..7 another.
         const uint32_t o = Ch(c, 16) < 128 ? 0xFF2040FFu : 0xFFFF4020u;
         return each(D, rgb(o), [](float a, float b) { return a * b; });
       }},
  };
  ASSERT_LE(cases.size(), 16u);
  for (size_t n = 0; n < cases.size(); ++n) {
    ResetStages(d);
    PointSampling(d, 0);
    PointSampling(d, 1);
    cases[n].setup();
    const float x0 = float(n % 4) * 64, y0 = float(n / 4) * 64;
    DrawVertices(d, Quad(x0, y0, x0 + 64, y0 + 64, diffuse));
  }
  const auto px = ReadBack(d);
  for (size_t n = 0; n < cases.size(); ++n) {
    for (uint32_t j : {1u, 6u}) {
      for (uint32_t i : {0u, 3u, 7u}) {
        const uint32_t x = uint32_t(n % 4) * 64 + i * 8 + 4, y = uint32_t(n / 4) * 64 + j * 8 + 4;
        const Rgb3 e = cases[n].expected(texel(i, j));
        const uint32_t want = Rgb(int(std::lround(sat(e[0]) * 255)), int(std::lround(sat(e[1]) * 255)),
                                  int(std::lround(sat(e[2]) * 255)));
        EXPECT_TRUE(Near(Pixel(px, x, y), want)) << cases[n].name << ", texel " << i << "," << j;
      }
    }
  }
  ExpectMatchesGolden("stages", Frame(d));
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
  EXPECT_EQ(d->ReleaseTexture(other), kOk);
}

// ---------------------------------------------------------------------------------------
// Alpha blending and the alpha test.

TEST_F(GlFixedFunctionTest, AlphaBlendsAndAlphaTestComparesInEightBitUnits) {
  // A background of vertical stripes, red and green.
  for (uint32_t k = 0; k < 8; ++k) {
    UseVertexColor(d);
    DrawVertices(d, Quad(float(k) * 32, 0, float(k) * 32 + 32, 256, k % 2 ? 0xFF00C000 : 0xFFC00000));
  }
  // Top half: blue with alpha rising from 0 on the left to 255 on the right, blended by
  // source alpha.
  d->SetRenderState(RenderState::kBlend, 1);
  d->SetRenderState(RenderState::kSrcBlend, kBlendSrcAlpha);
  d->SetRenderState(RenderState::kDstBlend, kBlendInvSrcAlpha);
  auto ramp = Quad(0, 0, 256, 96, 0xFF0000FF);
  for (auto& v : ramp) v.color = v.x == 0 ? 0x000000FFu : 0xFF0000FFu;
  DrawVertices(d, ramp);
  d->SetRenderState(RenderState::kBlend, 0);

  // Bottom: a white texture whose 16 columns have alpha 56..71, drawn in a band for each
  // test function against the default reference 63.
  const TextureHandle t = MakeTextureOf(d, 16, 1, [](uint32_t i, uint32_t) { return (56 + i) << 24 | 0xFFFFFFu; });
  UseTexturePoint(d, t);
  d->SetRenderState(RenderState::kAlphaTest, 1);
  d->SetRenderState(RenderState::kAlphaRef, 63);
  struct Band {
    uint32_t func;
    std::function<bool(int)> passes;
  } bands[] = {
      {kCompareGreater, [](int a) { return a > 63; }},
      {kCompareGreaterEqual, [](int a) { return a >= 63; }},
      {kCompareLess, [](int a) { return a < 63; }},
      {kCompareEqual, [](int a) { return a == 63; }},
      {kCompareNotEqual, [](int a) { return a != 63; }},
  };
  for (size_t b = 0; b < std::size(bands); ++b) {
    d->SetRenderState(RenderState::kAlphaFunc, bands[b].func);
    DrawVertices(d, Quad(0, 112 + float(b) * 28, 256, 112 + float(b) * 28 + 24));
  }
  d->SetRenderState(RenderState::kAlphaTest, 0);

  const auto px = ReadBack(d);
  // Blending: at x = 192 (a red stripe) alpha is 0.75.
  const float a = 192.0f / 256.0f;
  EXPECT_TRUE(Near(Pixel(px, 192, 48), Rgb(int(0xC0 * (1 - a) + 0.5f), 0, int(255 * a + 0.5f)), 2));
  EXPECT_TRUE(Near(Pixel(px, 1, 48), 0xFFC00000u, 2));
  for (size_t b = 0; b < std::size(bands); ++b) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t x = uint32_t(i) * 16 + 8, y = 112 + uint32_t(b) * 28 + 12;
      const bool drawn = Pixel(px, x, y) == 0xFFFFFFFFu;
      EXPECT_EQ(drawn, bands[b].passes(56 + i)) << "function " << bands[b].func << ", alpha " << 56 + i;
    }
  }
  ExpectMatchesGolden("alpha", Frame(d));
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

// ---------------------------------------------------------------------------------------
// Fog.

TEST_F(GlFixedFunctionTest, FogFactorsFollowTheModesAndSources) {
  d->SetTransform(Transform::kProjection, Perspective(1.0f, 100.0f));
  UseVertexColor(d);
  const uint32_t fogColor = 0xFF0000FF;
  d->SetRenderState(RenderState::kFogColor, fogColor);
  struct Case {
    const char* name;
    uint32_t table, vertex;
    float start, end, density;
    bool screen;       // pre-transformed at rhw 1/10 with specular alpha 0x40
    float expected;    // the fog factor (1 = no fog)
  } cases[] = {
      {"pixel linear", kFogLinear, kFogNone, 0, 20, 0, false, 0.5f},
      {"pixel exp", kFogExp, kFogNone, 0, 0, 0.1f, false, std::exp(-1.0f)},
      {"pixel exp2", kFogExp2, kFogNone, 0, 0, 0.05f, false, std::exp(-0.25f)},
      {"pixel linear past the end", kFogLinear, kFogNone, 0, 8, 0, false, 0.0f},
      {"pixel linear before the start", kFogLinear, kFogNone, 12, 30, 0, false, 1.0f},
      {"vertex linear", kFogNone, kFogLinear, 5, 15, 0, false, 0.5f},
      {"vertex exp", kFogNone, kFogExp, 0, 0, 0.1f, false, std::exp(-1.0f)},
      {"pre-transformed pixel linear uses 1/rhw", kFogLinear, kFogNone, 0, 20, 0, true, 0.5f},
      {"pre-transformed vertex fog reads the specular alpha", kFogNone, kFogLinear, 0, 20, 0, true, 64 / 255.0f},
  };
  for (const auto& c : cases) {
    d->SetRenderState(RenderState::kFog, 1);
    d->SetRenderState(RenderState::kFogTableMode, c.table);
    d->SetRenderState(RenderState::kFogVertexMode, c.vertex);
    d->SetRenderState(RenderState::kFogStart, Bits(c.start));
    d->SetRenderState(RenderState::kFogEnd, Bits(c.end));
    d->SetRenderState(RenderState::kFogDensity, Bits(c.density));
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
    if (c.screen) {
      const ScreenSpecVertex a{0, 0, 0.5f, 0.1f, 0xFFFFFFFF, 0x40000000, 0, 0}, b{256, 0, 0.5f, 0.1f, 0xFFFFFFFF, 0x40000000, 0, 0},
          e{256, 256, 0.5f, 0.1f, 0xFFFFFFFF, 0x40000000, 0, 0}, g{0, 256, 0.5f, 0.1f, 0xFFFFFFFF, 0x40000000, 0, 0};
      const ScreenSpecVertex quad[] = {a, b, e, a, e, g};
      DrawRaw(d, kScreenSpecFormat, quad, sizeof(quad), Primitive::kTriangleList, 2);
    } else {
      const auto quad = CameraQuad(-20, -20, 20, 20, 10.0f, 0xFFFFFFFF);
      DrawRaw(d, kPosColorTex, quad.data(), quad.size() * sizeof(quad[0]), Primitive::kTriangleList, 2);
    }
    const auto px = ReadBack(d);
    const float f = c.expected;
    const uint32_t want = Rgb(int(std::lround(255 * f)), int(std::lround(255 * f)), 255);
    EXPECT_TRUE(Near(Pixel(px, 128, 128), want, 2)) << c.name;
  }
  d->SetRenderState(RenderState::kFog, 0);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  const auto quad = CameraQuad(-20, -20, 20, 20, 10.0f, 0xFFFFFFFF);
  DrawRaw(d, kPosColorTex, quad.data(), quad.size() * sizeof(quad[0]), Primitive::kTriangleList, 2);
  EXPECT_EQ(Pixel(ReadBack(d), 128, 128), 0xFFFFFFFFu) << "fog off";
}

TEST_F(GlFixedFunctionTest, FogOnARecedingPlane) {
  d->SetTransform(Transform::kProjection, Perspective(1.0f, 200.0f));
  const TextureHandle checker = MakeTextureOf(d, 2, 2, [](uint32_t i, uint32_t j) { return (i + j) % 2 ? 0xFFE0E0E0u : 0xFF606060u; });
  d->SetTexture(0, checker);
  SetStage(d, 0, kOpModulate, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgDiffuse, kArgCurrent);
  PointSampling(d, 0, kAddressWrap);
  d->SetRenderState(RenderState::kFogColor, 0xFF8090A0);
  d->SetRenderState(RenderState::kFog, 1);
  const auto floor = Floor(-1.0f, 1.0f, 120.0f, 40.0f, 0xFFFFD0A0, 40.0f);
  // Left: linear from 5 to 40; right: exponential with density 0.06.
  struct Half {
    uint32_t x, mode;
  } halves[] = {{0, kFogLinear}, {128, kFogExp}};
  for (const auto& h : halves) {
    Viewport(h.x, 0, 128, 256);
    d->SetRenderState(RenderState::kFogTableMode, h.mode);
    d->SetRenderState(RenderState::kFogStart, Bits(5.0f));
    d->SetRenderState(RenderState::kFogEnd, Bits(40.0f));
    d->SetRenderState(RenderState::kFogDensity, Bits(0.06f));
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF8090A0, 1.0f, 0), kOk);
    DrawRaw(d, kPosColorTex, floor.data(), floor.size() * sizeof(floor[0]), Primitive::kTriangleList, 2);
  }
  const auto px = ReadBack(d);
  // Near the bottom (eye depth below the linear start) the floor is unfogged; by the
  // horizon both halves have reached the fog colour.
  EXPECT_NE(Pixel(px, 64, 255), 0xFF8090A0u);
  EXPECT_TRUE(Near(Pixel(px, 64, 130), 0xFF8090A0u, 3));
  EXPECT_TRUE(Near(Pixel(px, 192, 129), 0xFF8090A0u, 8));
  ExpectMatchesGolden("fog", Frame(d));
  EXPECT_EQ(d->ReleaseTexture(checker), kOk);
}

// ---------------------------------------------------------------------------------------
// Pre-transformed vertices, shading and culling.

TEST_F(GlFixedFunctionTest, PretransformedQuadInterpolatesWithPerspective) {
  // Top texel red, bottom green; the top edge is four times as far (rhw 1/4) as the bottom.
  const TextureHandle t = MakeTextureOf(d, 1, 2, [](uint32_t, uint32_t j) { return j ? 0xFF00FF00u : 0xFFFF0000u; });
  UseTexturePoint(d, t);
  auto quad = Quad(0, 0, 128, 200);
  for (auto& v : quad) v.rhw = v.y == 0 ? 0.25f : 1.0f;
  DrawVertices(d, quad);
  // Perspective-correct v reaches 0.5 one fifth of the way down, not half way.
  auto px = ReadBack(d);
  EXPECT_EQ(Pixel(px, 64, 36), 0xFFFF0000u);
  EXPECT_EQ(Pixel(px, 64, 44), 0xFF00FF00u);
  EXPECT_EQ(Pixel(px, 64, 100), 0xFF00FF00u);

  // A trapezoid in perspective with a checker texture, its depth running from 0.8 at the
  // top to 0.2 at the bottom in screen space, tested against two bars at depth 0.5: the
  // far part lies behind the upper bar, the near part covers the lower one.
  const TextureHandle checker = MakeTextureOf(d, 8, 8, [](uint32_t i, uint32_t j) { return (i + j) % 2 ? 0xFFF0F0F0u : 0xFF3050A0u; });
  d->SetRenderState(RenderState::kDepthTest, 1);
  d->SetRenderState(RenderState::kDepthFunc, kCompareLess);
  d->SetRenderState(RenderState::kDepthWrite, 1);
  UseVertexColor(d);
  DrawVertices(d, Quad(128, 60, 256, 80, 0xFFFFC000));
  DrawVertices(d, Quad(128, 190, 256, 210, 0xFFFFC000));
  UseTexturePoint(d, checker);
  const ScreenVertex near0{128, 250, 0.2f, 1.0f, 0xFFFFFFFF, 0, 1}, near1{256, 250, 0.2f, 1.0f, 0xFFFFFFFF, 1, 1},
      far1{224, 10, 0.8f, 0.25f, 0xFFFFFFFF, 1, 0}, far0{160, 10, 0.8f, 0.25f, 0xFFFFFFFF, 0, 0};
  DrawVertices(d, {far0, far1, near1, far0, near1, near0});
  px = ReadBack(d);
  EXPECT_EQ(Pixel(px, 192, 70), 0xFFFFC000u);
  EXPECT_NE(Pixel(px, 192, 200), 0xFFFFC000u);
  EXPECT_NE(Pixel(px, 192, 30), 0xFF000000u);
  ExpectMatchesGolden("pretransformed", Frame(d));
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
  EXPECT_EQ(d->ReleaseTexture(checker), kOk);
}

TEST_F(GlFixedFunctionTest, FlatShadingTakesEachTrianglesFirstVertex) {
  UseVertexColor(d);
  const uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  // Five vertices making three triangles in a list, a strip and a fan; the triangles'
  // first vertices as the data gives them.
  struct Case {
    const char* name;
    Primitive type;
    std::vector<ScreenVertex> vertices;
    uint32_t triangles;
    std::vector<uint32_t> firstColors;  // of each triangle
    std::vector<std::pair<uint32_t, uint32_t>> inside;  // a pixel inside each triangle
  };
  auto v = [&](float x, float y, int c) { return ScreenVertex{x, y, 0.5f, 1.0f, colors[c], 0, 0}; };
  const std::vector<Case> cases = {
      {"list", Primitive::kTriangleList, {v(10, 10, 0), v(110, 10, 1), v(10, 110, 2), v(110, 20, 3), v(110, 110, 4), v(20, 110, 1)}, 2,
       {colors[0], colors[3]}, {{30, 30}, {90, 90}}},
      {"strip", Primitive::kTriangleStrip, {v(10, 10, 0), v(10, 110, 1), v(110, 10, 2), v(110, 110, 3)}, 2,
       {colors[0], colors[1]}, {{30, 30}, {90, 90}}},
      {"fan", Primitive::kTriangleFan, {v(10, 10, 0), v(110, 10, 1), v(110, 110, 2), v(10, 110, 3)}, 2,
       {colors[1], colors[2]}, {{90, 30}, {30, 90}}},
  };
  d->SetRenderState(RenderState::kShadeMode, kShadeFlat);
  for (const auto& c : cases) {
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
    DrawVertices(d, c.vertices, c.type);
    const auto px = ReadBack(d);
    for (size_t k = 0; k < c.triangles; ++k) {
      EXPECT_EQ(Pixel(px, c.inside[k].first, c.inside[k].second), c.firstColors[k]) << c.name << " triangle " << k;
    }
  }

  // The golden frame: one triangle flat on the left, the same Gouraud on the right.
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  const std::vector<ScreenVertex> tri = {v(10, 20, 0), v(118, 60, 1), v(30, 236, 2)};
  DrawVertices(d, tri);
  d->SetRenderState(RenderState::kShadeMode, kShadeGouraud);
  auto right = tri;
  for (auto& r : right) r.x += 128;
  DrawVertices(d, right);
  const auto px = ReadBack(d);
  EXPECT_EQ(Pixel(px, 50, 100), colors[0]);
  EXPECT_NE(Pixel(px, 178, 100), colors[0]);
  ExpectMatchesGolden("shading", Frame(d));
}

TEST_F(GlFixedFunctionTest, CullModesGolden) {
  UseVertexColor(d);
  // In each column a clockwise triangle (red, top) and a counter-clockwise one (blue,
  // bottom) on the screen; culling none, clockwise and counter-clockwise from the left.
  const uint32_t modes[] = {kCullNone, kCullClockwise, kCullCounterClockwise};
  for (uint32_t m = 0; m < 3; ++m) {
    const float x = 8 + float(m) * 84;
    d->SetRenderState(RenderState::kCullMode, modes[m]);
    DrawVertices(d, {{x, 10, 0.5f, 1, 0xFFFF4040, 0, 0}, {x + 70, 10, 0.5f, 1, 0xFFFF4040, 0, 0}, {x, 110, 0.5f, 1, 0xFFFF4040, 0, 0}});
    DrawVertices(d, {{x, 140, 0.5f, 1, 0xFF4040FF, 0, 0}, {x, 240, 0.5f, 1, 0xFF4040FF, 0, 0}, {x + 70, 140, 0.5f, 1, 0xFF4040FF, 0, 0}});
  }
  const auto px = ReadBack(d);
  EXPECT_EQ(Pixel(px, 20, 30), 0xFFFF4040u);
  EXPECT_EQ(Pixel(px, 20, 160), 0xFF4040FFu);
  EXPECT_EQ(Pixel(px, 104, 30), 0xFF000000u);   // clockwise culled
  EXPECT_EQ(Pixel(px, 104, 160), 0xFF4040FFu);
  EXPECT_EQ(Pixel(px, 188, 30), 0xFFFF4040u);
  EXPECT_EQ(Pixel(px, 188, 160), 0xFF000000u);  // counter-clockwise culled
  ExpectMatchesGolden("cull", Frame(d));
}

// ---------------------------------------------------------------------------------------
// Depth bias.

TEST_F(GlFixedFunctionTest, DepthBiasLiftsALineOffACoplanarTriangle) {
  // A floor seen from 20 units above it: a line pixel's depth is taken on the line, the
  // floor's at the pixel centre, and across half a pixel they differ by less than one
  // step of bias.
  d->SetTransform(Transform::kProjection, Perspective(0.05f, 400.0f));
  // The camera at (0, 20, -20) looking down at 45 degrees: its axes in the columns.
  Matrix view;
  const float r = std::sqrt(0.5f);
  view.m[5] = r, view.m[6] = -r, view.m[9] = r, view.m[10] = r, view.m[14] = 40.0f * r;
  d->SetTransform(Transform::kView, view);
  d->SetRenderState(RenderState::kDepthTest, 1);
  d->SetRenderState(RenderState::kDepthFunc, kCompareLess);
  d->SetRenderState(RenderState::kDepthWrite, 1);
  UseVertexColor(d);
  const auto floor = Floor(0.0f, -10.0f, 60.0f, 40.0f, 0xFF808080, 1.0f);
  std::vector<PosColorTex> lines;
  auto line = [&](float x0, float z0, float x1, float z1) {
    lines.push_back({x0, 0.0f, z0, 0xFFFF2020, 0, 0});
    lines.push_back({x1, 0.0f, z1, 0xFFFF2020, 0, 0});
  };
  for (float z : {-5.0f, 0.0f, 5.0f, 10.0f, 20.0f, 35.0f}) line(-30.0f, z, 30.0f, z);
  for (float x : {-20.0f, -7.0f, 3.0f, 15.0f}) line(x, -9.0f, x, 55.0f);
  line(-25.0f, -8.0f, 25.0f, 50.0f);
  const uint32_t lineCount = uint32_t(lines.size() / 2);

  auto drawLines = [&](uint32_t bias, bool depthTest) {
    d->SetRenderState(RenderState::kDepthBias, bias);
    d->SetRenderState(RenderState::kDepthTest, depthTest ? 1 : 0);
    DrawRaw(d, kPosColorTex, lines.data(), lines.size() * sizeof(lines[0]), Primitive::kLineList, lineCount);
    d->SetRenderState(RenderState::kDepthTest, 1);
    d->SetRenderState(RenderState::kDepthBias, 0);
  };
  auto redPixels = [](const std::vector<uint32_t>& px) { return std::count(px.begin(), px.end(), 0xFFFF2020u); };
  auto floorThenLines = [&](uint32_t bias) {
    EXPECT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
    DrawRaw(d, kPosColorTex, floor.data(), floor.size() * sizeof(floor[0]), Primitive::kTriangleList, 2);
    drawLines(bias, true);
    return redPixels(ReadBack(d));
  };
  // Every pixel of the lines, as drawn without the depth test.
  drawLines(0, false);
  const auto all = redPixels(ReadBack(d));
  ASSERT_GT(all, 1000);
  EXPECT_LT(floorThenLines(0), all) << "without bias the floor hides parts of the lines";
  EXPECT_EQ(floorThenLines(2), all) << "every line pixel passes the depth test with bias 2";
  ExpectMatchesGolden("depth_bias", Frame(d));

  // The bias also holds for pre-transformed vertices: a line at the depth of a quad.
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
  DrawVertices(d, Quad(0, 0, 256, 256, 0xFF808080));
  const ScreenVertex across[] = {{10, 128, 0.5f, 1, 0xFFFF2020, 0, 0}, {246, 128, 0.5f, 1, 0xFFFF2020, 0, 0}};
  DrawRaw(d, kScreenFormat, across, sizeof(across), Primitive::kLineList, 1);
  EXPECT_EQ(redPixels(ReadBack(d)), 0) << "hidden at equal depth";
  d->SetRenderState(RenderState::kDepthBias, 1);
  DrawRaw(d, kScreenFormat, across, sizeof(across), Primitive::kLineList, 1);
  EXPECT_EQ(redPixels(ReadBack(d)), 236);
}

// ---------------------------------------------------------------------------------------
// Generated texture coordinates.

// Camera-space positions through the camera's own projection and a bias that takes clip
// space to texture space, divided per pixel: the texture lands on the screen undistorted
// on whatever geometry it covers, here a receding floor and a slanted wall.
TEST_F(GlFixedFunctionTest, CameraSpacePositionsWithAProjectiveTextureMatrix) {
  const Matrix projection = Perspective(1.0f, 100.0f);
  d->SetTransform(Transform::kProjection, projection);
  Matrix view;  // the camera turned a little: camera space is not world space
  const float c = std::cos(0.2f), s = std::sin(0.2f);
  view.m[0] = c, view.m[2] = -s, view.m[8] = s, view.m[10] = c;
  d->SetTransform(Transform::kView, view);
  // Rows act on (X, Y, Z, W) after the projection: u = X/2W + 1/2, v = -Y/2W + 1/2, and
  // the third coordinate kept is W, which the projected flag divides by.
  Matrix bias;
  bias.m[0] = 0.5f, bias.m[5] = -0.5f, bias.m[10] = 0.0f, bias.m[12] = 0.5f, bias.m[13] = 0.5f, bias.m[14] = 1.0f,
  bias.m[15] = 0.0f;
  d->SetTransform(Transform::kTexture0, Multiply(projection, bias));
  auto texel = [](uint32_t i, uint32_t j) { return 0xFF000000u | (i * 36 + 3) << 16 | (j * 36 + 3) << 8 | ((i + j) % 2 ? 0xFFu : 0x20u); };
  const TextureHandle t = MakeTextureOf(d, 8, 8, texel);
  d->SetTexture(0, t);
  SetStage(d, 0, kOpSelectArg1, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse);
  PointSampling(d, 0);
  d->SetStageState(0, StageState::kTexCoordIndex, kTexCoordCameraSpacePosition);
  d->SetStageState(0, StageState::kTextureTransform, 3 | kTransformProjected);
  const auto floor = Floor(-1.0f, 1.2f, 60.0f, 60.0f, 0xFFFFFFFF, 1.0f);
  DrawRaw(d, kPosColorTex, floor.data(), floor.size() * sizeof(floor[0]), Primitive::kTriangleList, 2);
  const PosColorTex wa{-3, -1, 4, 0xFFFFFFFF, 0, 0}, wb{-1, -1, 9, 0xFFFFFFFF, 0, 0}, wc{-1, 3, 9, 0xFFFFFFFF, 0, 0},
      we{-3, 3, 4, 0xFFFFFFFF, 0, 0};
  const PosColorTex wall[] = {wa, wb, wc, wa, wc, we};
  DrawRaw(d, kPosColorTex, wall, sizeof(wall), Primitive::kTriangleList, 2);

  const auto px = ReadBack(d);
  // Wherever geometry was drawn, pixel (x, y) shows texel (x / 32, y / 32).
  int checked = 0;
  for (uint32_t j = 0; j < 8; ++j) {
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t p = Pixel(px, i * 32 + 16, j * 32 + 16);
      if (p == 0xFF000000u) continue;
      ++checked;
      EXPECT_EQ(p, texel(i, j)) << "block " << i << "," << j;
    }
  }
  EXPECT_GE(checked, 28);
  ExpectMatchesGolden("texgen", Frame(d));
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

// Normals and reflection vectors in camera space, mapped by a texture matrix onto a
// texture whose left texel is dark and right texel bright.
TEST_F(GlFixedFunctionTest, CameraSpaceNormalsAndReflections) {
  d->SetTransform(Transform::kProjection, Perspective(1.0f, 100.0f));
  const TextureHandle t = MakeTextureOf(d, 2, 1, [](uint32_t i, uint32_t) { return i ? 0xFFFFFFFFu : 0xFF202020u; });
  d->SetTexture(0, t);
  SetStage(d, 0, kOpSelectArg1, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, kArgDiffuse);
  PointSampling(d, 0);
  // u = x / 2 + 1/2 of the generated vector, v a constant 1/4.
  Matrix m;
  m.m[0] = 0.5f, m.m[5] = 0.0f, m.m[10] = 0.0f, m.m[12] = 0.5f, m.m[13] = 0.25f, m.m[15] = 0.0f;
  d->SetTransform(Transform::kTexture0, m);
  d->SetStageState(0, StageState::kTextureTransform, 2);
  Matrix turned;  // the camera turned half way round: camera-space x is world -x
  turned.m[0] = -1.0f, turned.m[10] = -1.0f;
  struct Case {
    const char* name;
    uint32_t generate;
    float nx;       // the normal is (nx, 0, -1) in the world, normalised
    bool turnedView;
    bool bright;
  } cases[] = {
      {"normal to the right", kTexCoordCameraSpaceNormal, 1.0f, false, true},
      {"normal to the left", kTexCoordCameraSpaceNormal, -1.0f, false, false},
      {"normal to the right, camera turned", kTexCoordCameraSpaceNormal, 1.0f, true, false},
      {"reflection of a surface turned right", kTexCoordCameraSpaceReflection, 1.0f, false, true},
      {"reflection of a surface turned left", kTexCoordCameraSpaceReflection, -1.0f, false, false},
  };
  for (const auto& c : cases) {
    d->SetTransform(Transform::kView, c.turnedView ? turned : Matrix{});
    d->SetStageState(0, StageState::kTexCoordIndex, c.generate);
    const float z = c.turnedView ? -5.0f : 5.0f;
    const float n = 1.0f / std::sqrt(2.0f);
    const float nx = c.nx * n, nz = -n;
    const PosNormalColor a{-1, 1, z, nx, 0, nz, 0xFFFFFFFF}, b{1, 1, z, nx, 0, nz, 0xFFFFFFFF}, e{1, -1, z, nx, 0, nz, 0xFFFFFFFF},
        g{-1, -1, z, nx, 0, nz, 0xFFFFFFFF};
    const PosNormalColor quad[] = {a, b, e, a, e, g};
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
    DrawRaw(d, kPosNormalColor, quad, sizeof(quad), Primitive::kTriangleList, 2);
    EXPECT_EQ(Pixel(ReadBack(d), 128, 128), c.bright ? 0xFFFFFFFFu : 0xFF202020u) << c.name;
  }
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

// ---------------------------------------------------------------------------------------
// Samplers.

// Each stage has its own sampler: the same texture bound on two stages is sampled with
// each stage's mip filter and LOD bias.
TEST_F(GlFixedFunctionTest, EachStageSamplesWithItsOwnFilterAndBias) {
  // Three levels: red 8x8, green 4x4, blue 2x2.
  const uint32_t colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  TextureHandle sys, t;
  ASSERT_EQ(d->CreateTexture(8, 8, 3, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &sys), kOk);
  for (uint32_t level = 0; level < 3; ++level) {
    const uint32_t size = 8u >> level;
    LockedRect lr;
    ASSERT_EQ(d->LockTexture(sys, level, nullptr, 0, &lr), kOk);
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colors[level], 4);
    }
    ASSERT_EQ(d->UnlockTexture(sys, level), kOk);
  }
  ASSERT_EQ(d->CreateTexture(8, 8, 3, 0, Format::kA8R8G8B8, Pool::kDefault, &t), kOk);
  ASSERT_EQ(d->UpdateTexture(sys, t), kOk);
  struct Case {
    const char* name;
    uint32_t mip0;
    float bias0;
    uint32_t mip1;  // kFilterNone + 100: stage 1 off
    uint32_t expected;
  } cases[] = {
      {"no mip filter samples level 0", kFilterNone, 0.0f, 100, 0xFFFF0000},
      {"a quarter-size quad samples level 2", kFilterPoint, 0.0f, 100, 0xFF0000FF},
      {"a LOD bias of -1 samples level 1", kFilterPoint, -1.0f, 100, 0xFF00FF00},
      {"stage 1 samples the same texture with its own filter", kFilterNone, 0.0f, kFilterPoint, 0xFFFF00FF},
  };
  for (const auto& c : cases) {
    ResetStages(d);
    for (uint32_t stage : {0u, 1u}) {
      PointSampling(d, stage);
      d->SetTexture(stage, t);
    }
    d->SetStageState(0, StageState::kMipFilter, c.mip0);
    d->SetStageState(0, StageState::kLodBias, Bits(c.bias0));
    SetStage(d, 0, kOpSelectArg1, kArgTexture, kArgCurrent, kOpSelectArg1, kArgTexture, kArgCurrent);
    if (c.mip1 != 100) {
      d->SetStageState(1, StageState::kMipFilter, c.mip1);
      d->SetStageState(1, StageState::kTexCoordIndex, 0);
      SetStage(d, 1, kOpAdd, kArgTexture, kArgCurrent, kOpSelectArg1, kArgCurrent, kArgCurrent);
    }
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
    DrawVertices(d, Quad(0, 0, 2, 2));
    EXPECT_EQ(Pixel(ReadBack(d), 1, 1), c.expected) << c.name;
  }
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
  EXPECT_EQ(d->ReleaseTexture(sys), kOk);
}

// ---------------------------------------------------------------------------------------
// The program cache.

TEST_F(GlFixedFunctionTest, TheSameStateCompilesOneProgram) {
  const TextureHandle t = MakeTextureOf(d, 2, 2, [](uint32_t, uint32_t) { return 0xFF808080u; });
  UseTexturePoint(d, t);
  d->SetRenderState(RenderState::kAlphaTest, 1);
  d->SetRenderState(RenderState::kAlphaFunc, kCompareGreater);
  const size_t before = GlProgramBuilds(d);
  DrawVertices(d, Quad(0, 0, 64, 64));
  EXPECT_EQ(GlProgramBuilds(d), before + 1);
  DrawVertices(d, Quad(0, 0, 64, 64));
  EXPECT_EQ(GlProgramBuilds(d), before + 1) << "the same state drawn again";

  // Values that only feed the program make no new one.
  d->SetRenderState(RenderState::kTextureFactor, 0xFF123456);
  d->SetRenderState(RenderState::kAlphaRef, 10);
  d->SetRenderState(RenderState::kFogColor, 0xFF00FF00);
  d->SetRenderState(RenderState::kDepthBias, 3);
  Matrix world;
  world.m[12] = 1.0f;
  d->SetTransform(Transform::kWorld, world);
  d->SetStageState(0, StageState::kAddressU, kAddressWrap);
  // Neither do coordinate settings of a stage without a texture.
  d->SetStageState(1, StageState::kTexCoordIndex, kTexCoordCameraSpacePosition);
  DrawVertices(d, Quad(0, 0, 64, 64));
  EXPECT_EQ(GlProgramBuilds(d), before + 1) << "uniform values changed";

  // A state that shapes the code makes exactly one more.
  d->SetRenderState(RenderState::kAlphaFunc, kCompareLess);
  DrawVertices(d, Quad(0, 0, 64, 64));
  DrawVertices(d, Quad(0, 0, 64, 64));
  EXPECT_EQ(GlProgramBuilds(d), before + 2);
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

// The capability flags report only operations the generator implements: each reported
// one produces code for both channels and compiles, and no other is reported.
TEST(GlCapsTest, ReportedStageOperationsAreGeneratedAndCompile) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  Caps caps;
  ASSERT_EQ(d->GetCaps(&caps), kOk);
  EXPECT_TRUE(caps.tableFog);
  EXPECT_TRUE(caps.vertexFog);
  EXPECT_TRUE(caps.depthBias);
  EXPECT_TRUE(caps.linearMipFilter);
  FlatStates(d);
  const TextureHandle t = MakeTextureOf(d, 2, 2, [](uint32_t, uint32_t) { return 0x80808080u; });
  for (uint32_t op = 0; op < 32; ++op) {
    if (!(caps.stageOps & (1u << op)) || op == kOpDisable) continue;
    gl::ProgramKey key;
    key.vertexFormat = kScreenFormat;
    key.path = gl::VertexPath::kPretransformed;
    key.stageCount = 1;
    key.stages[0].colorOp = key.stages[0].alphaOp = uint8_t(op);
    key.stages[0].texture = true;
    const std::string source = gl::FragmentShaderSource(key);
    const char* color = op == kOpDotProduct3 ? "current = vec4(" : "current.rgb = ";
    EXPECT_NE(source.find(color), std::string::npos) << "colour operation " << op;
    if (op != kOpDotProduct3) {
      EXPECT_NE(source.find("current.a = "), std::string::npos) << "alpha operation " << op;
    }
    d->SetTexture(0, t);
    SetStage(d, 0, op, kArgTexture, kArgDiffuse, op, kArgTexture, kArgDiffuse);
    DrawVertices(d, Quad(0, 0, 16, 16));
  }
  // An operation the generator does not know is not reported.
  EXPECT_EQ(caps.stageOps & (1u << 17), 0u);
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

}  // namespace
