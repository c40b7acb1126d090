// A composite painted by the OpenGL back end (golden image): two tinted layers, a decal and
// the word "24" turned by 30 degrees, saved as a TGA file and read back by the engine's
// picture reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/gpu/image/image.h"
#include "presentation/composite_tex.h"

namespace {

const char* kGolden = "presentation/tests/golden";

// A system-memory picture of the size with pixel (x, y) = f(x, y).
template <typename F>
Texture* Picture(int w, int h, F f) {
  Texture* t = nullptr;
  if (EngineCore::CreateSurfaceTexture(&t, w, h, Texture::kSystemTexture, Texture::kFormatArgb) != 0) return nullptr;
  uint8_t* bits = t->Lock(0, 0);
  for (int y = 0; y < h && bits != nullptr; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = f(x, y);
      std::memcpy(bits + y * t->Pitch() + x * 4, &v, 4);
    }
  }
  t->Unlock(0);
  return t;
}

TEST(CompositeTexGl, LayersDecalAndWordSavedAsTga) {
  Gl2DFixture g(128, 128);
  ASSERT_TRUE(g.ok);
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFontEx("ARIAL.TTF", 20, 700, 0xFFFFFFFF, 0, 0, &font), 0) << EngineCore::LastErrorText();

  CompositeTexRef paint;
  ASSERT_TRUE(paint.Create(100, 60));  // 128 x 64
  // The base layer: white, tinted a dark blue.
  Texture* base = Picture(128, 64, [](int, int) { return 0xFFFFFFFFu; });
  // The second layer: a white stripe across the middle, tinted orange; transparent elsewhere.
  Texture* stripe = Picture(128, 64, [](int, int y) { return y >= 24 && y < 40 ? 0xFFFFFFFFu : 0x00FFFFFFu; });
  // The decal: a green disc on the right, in its own colours.
  Texture* decal = Picture(128, 64, [](int x, int y) {
    const double dx = x - 100.5, dy = y - 31.5;
    return dx * dx + dy * dy < 14.0 * 14.0 ? 0xFF20C040u : 0x00000000u;
  });
  ASSERT_NE(base, nullptr);
  ASSERT_NE(stripe, nullptr);
  ASSERT_NE(decal, nullptr);
  EXPECT_TRUE(paint.DrawImage(base, 0xFF203070u));
  EXPECT_TRUE(paint.DrawImage(stripe, 0xFFFF8020u));
  EXPECT_TRUE(paint.DrawImage(decal, 0xFFFFFFFFu));
  EXPECT_TRUE(paint.DrawWord("24", "ARIAL", 0xFFFFFF00u, 0.1f, 0.15f, 0.4f, 0.6f, 30.0f));

  TempFolder folder;
  const std::string path = folder / "paint.tga";
  ASSERT_TRUE(paint.SaveTga(path.c_str(), nullptr, true));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gpu::PixelImage decoded;
  ASSERT_EQ(gpu::DecodeImage(file.data(), file.size(), 0, &decoded), gpu::kOk);
  golden::Frame frame;
  frame.width = decoded.width;
  frame.height = decoded.height;
  frame.pixels.resize(size_t(decoded.width) * decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y) std::memcpy(&frame.pixels[y * decoded.width], decoded.bytes.data() + y * decoded.pitch, decoded.width * 4);

  ASSERT_EQ(frame.width, 128u);
  ASSERT_EQ(frame.height, 64u);
  auto at = [&](int x, int y) { return frame.pixels[size_t(y) * 128 + size_t(x)]; };
  EXPECT_EQ(at(2, 2), 0xFF203070u);      // the tinted base
  EXPECT_EQ(at(2, 30), 0xFFFF8020u);     // the stripe over it
  EXPECT_EQ(at(100, 31), 0xFF20C040u);   // the decal
  golden::ExpectMatches(kGolden, "composite_tex", frame);

  for (Texture* t : {base, stripe, decal}) EngineCore::DestroyTexture(t);
}

}  // namespace
