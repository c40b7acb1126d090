// Overlay polygons drawn by the OpenGL back end, compared with golden images: a polygon
// set in screen pixels (plain and textured), one switched to positioned vertices and drawn
// through the fixed 2D projection, and the screen span squeezing and clipping a polygon.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/texture/overlay_image.h"

namespace {

const char* kGolden = "engine/gfx/overlay/tests/golden";

OverlayPoly* Quad(float x0, float y0, float x1, float y1, const uint32_t colours[4], uint32_t blendA = 16) {
  OverlayPoly* p = nullptr;
  EngineCore::CreateOverlayPoly(&p, 2, nullptr, blendA, 3136);
  p->SetVertex(0, x0, y0, 0.5f, 0, 0, colours[0]);
  p->SetVertex(1, x1, y0, 0.5f, 1, 0, colours[1]);
  p->SetVertex(2, x1, y1, 0.5f, 1, 1, colours[2]);
  p->SetVertex(3, x0, y1, 0.5f, 0, 1, colours[3]);
  return p;
}

// A 4 x 4 checker of opaque yellow and transparent blue.
OverlayImage* Checker() {
  OverlayImage* image = nullptr;
  if (EngineCore::LoadOverlayImage(&image, "CHECKER", 4, 4, Texture::kFormatArgb, 0, Texture::kSystemTexture, 0) != 0)
    return nullptr;
  uint8_t* bits = image->bitmap.Lock(0, 0);
  for (int y = 0; y < 4 && bits; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = ((x + y) & 1) ? 0x200000FFu : 0xFFFFFF00u;
      std::memcpy(bits + y * image->bitmap.Pitch() + x * 4, &c, 4);
    }
  image->bitmap.Unlock(0);
  return image;
}

}  // namespace

TEST(OverlayGl, ScreenPixelPolygons) {
  Gl2DFixture g(128, 128);
  ASSERT_TRUE(g.ok);
  g.Clear(0xFF303030);
  const uint32_t shaded[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const uint32_t white[4] = {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF};
  OverlayPoly* plain = Quad(16, 16, 112, 60, shaded);
  OverlayImage* checker = Checker();
  ASSERT_NE(checker, nullptr);
  OverlayPoly* textured = Quad(16, 72, 112, 112, white, 48);
  textured->SetImage(checker);
  EXPECT_EQ(plain->Draw(nullptr), 0);
  EXPECT_EQ(textured->Draw(nullptr), 0);
  const golden::Frame f = g.Frame();
  EXPECT_EQ(g.Pixel(f, 8, 8), 0x303030u);    // outside both
  EXPECT_EQ(g.Pixel(f, 16, 16), 0xFF0000u);  // the red corner, first pixel inside
  EXPECT_EQ(g.Pixel(f, 112, 60), 0x303030u); // the far edges stay outside
  golden::ExpectMatches(kGolden, "overlay_format2", f);
  EngineCore::DestroyOverlayPoly(plain);
  EngineCore::DestroyOverlayPoly(textured);
  EngineCore::ReleaseOverlayImage(checker);
}

TEST(OverlayGl, FormatOnePolygonsGoThroughTheFixedProjection) {
  Gl2DFixture g(128, 128);
  ASSERT_TRUE(g.ok);
  g.Clear(0xFF000000);
  const uint32_t colours[4] = {0xFFFFFF00, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FFFF};
  // Set at depth 1 in units of the projection, then switched: x and y scale by 2/pi.
  OverlayPoly* p = nullptr;
  EngineCore::CreateOverlayPoly(&p, 2, nullptr, 16, 3136);
  p->SetVertex(0, -0.5f, 0.5f, 1.0f, 0, 0, colours[0]);
  p->SetVertex(1, 0.5f, 0.5f, 1.0f, 0, 0, colours[1]);
  p->SetVertex(2, 0.5f, -0.5f, 1.0f, 0, 0, colours[2]);
  p->SetVertex(3, -0.5f, -0.5f, 1.0f, 0, 0, colours[3]);
  ASSERT_EQ(p->SelectFormat(1), 0);
  View view("overlay");
  view.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  EXPECT_EQ(p->Draw(&view), 0);
  const golden::Frame f = g.Frame();
  // Half-extent 0.5 x 0.6366 of the half screen: about 20 pixels each way from the centre.
  EXPECT_NE(g.Pixel(f, 64, 64), 0u);
  EXPECT_NE(g.Pixel(f, 64 - 18, 64 - 18), 0u);
  EXPECT_EQ(g.Pixel(f, 64 - 24, 64), 0u);
  EXPECT_EQ(g.Pixel(f, 64, 64 + 24), 0u);
  const uint32_t top = g.Pixel(f, 64, 64 - 15);  // +y is up the screen: yellow there
  EXPECT_GT(top >> 16, 0xC0u);
  EXPECT_LT(top & 0xFF, 0x40u);
  golden::ExpectMatches(kGolden, "overlay_format1", f);
  EngineCore::DestroyOverlayPoly(p);
}

TEST(OverlayGl, TheSpanSqueezesAndClipsPolygons) {
  Gl2DFixture g(256, 64, EngineCore::kInitSpanHalf);
  ASSERT_TRUE(g.ok);
  g.Clear(0xFF202020);
  const uint32_t green[4] = {0xFF00C000, 0xFF00C000, 0xFF00C000, 0xFF00C000};
  const uint32_t red[4] = {0xFFC00000, 0xFFC00000, 0xFFC00000, 0xFFC00000};
  OverlayPoly* whole = Quad(0, 8, 256, 28, green);     // lands on 128..256
  OverlayPoly* spill = Quad(-100, 36, 100, 56, red);   // lands on 78..178, clipped at 128
  EXPECT_EQ(whole->Draw(nullptr), 0);
  EXPECT_EQ(spill->Draw(nullptr), 0);
  const golden::Frame f = g.Frame();
  EXPECT_EQ(g.Pixel(f, 127, 16), 0x202020u);
  EXPECT_EQ(g.Pixel(f, 128, 16), 0x00C000u);
  EXPECT_EQ(g.Pixel(f, 255, 16), 0x00C000u);
  EXPECT_EQ(g.Pixel(f, 100, 44), 0x202020u);  // squeezed in but clipped to the span
  EXPECT_EQ(g.Pixel(f, 130, 44), 0xC00000u);
  EXPECT_EQ(g.Pixel(f, 180, 44), 0x202020u);
  golden::ExpectMatches(kGolden, "overlay_span", f);
  EngineCore::DestroyOverlayPoly(whole);
  EngineCore::DestroyOverlayPoly(spill);
}
