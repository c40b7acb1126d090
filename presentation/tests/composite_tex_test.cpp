// Composite textures on the recording device: creation sizes and failures, the shared
// images, the quad's corners, words, read-back alpha rules on textures the test fills, and
// the TGA file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/tests/temp_folder.h"
#include "platform/gpu/image/image.h"
#include "presentation/composite_tex.h"

namespace {

// Checks how a composite is put together and read out: Create makes a composite image and a word
// image, which living composites share, a quad that draws into the composite, and a texture of its
// own that ReadBack fills and SaveTga writes out. Drawing is checked by the quad's corner values
// and the count of draw calls, not by painted pixels. Where pixels matter, the test fills the
// composite image by hand and compares what is read back. Shared images live as long as some
// composite uses them, so the scope of each composite in a test is part of what it checks.
constexpr char kFont[] = "WORDFONT";

struct CompositeTexTest : ::testing::Test {
  FontFixture fx;

  void SetUp() override {
    // The font file must be in place before LoadFont asks for it. Words find the loaded font later
    // by its name without the extension, which is kFont.
    fx.PutBitmapFont("WORDFONT.BMP");
    Font* font = nullptr;
    ASSERT_EQ(EngineCore::LoadFont(&font, "WORDFONT.BMP", 0), 0) << EngineCore::LastErrorText();
  }

  // A system-memory texture of the size and format with pixel (x, y) = f(x, y).
  template <typename F>
  Texture* Filled(int w, int h, int format, F f) {
    Texture* t = nullptr;
    if (EngineCore::CreateSurfaceTexture(&t, w, h, Texture::kSystemTexture, format) != 0) return nullptr;
    uint8_t* bits = t->Lock(0, 0);
    // A 16-bit format takes the low two bytes of f's value, a 32-bit one all four. Rows are
    // stepped by Pitch, which need not equal the width times the pixel size. The caller destroys
    // the texture.
    const int bytes = Texture::FormatBits(format) / 8;
    for (int y = 0; y < h && bits != nullptr; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = f(x, y);
        std::memcpy(bits + y * t->Pitch() + x * bytes, &v, static_cast<size_t>(bytes));
      }
    }
    t->Unlock(0);
    return t;
  }

  // GetVertex skips an output passed as null, so the depth and colour are left out here.
  static void Corner(const CompositeTex& c, int n, float* x, float* y, float* u, float* v) {
    c.Quad()->GetVertex(n, x, y, nullptr, u, v, nullptr);
  }
};

TEST_F(CompositeTexTest, CreateRoundsSidesUpAndFailsWholly) {
  // Each side goes up to the next power of two on its own: 100 x 60 becomes 128 x 64, 129 becomes
  // 256, and 256 stays. Zero, negative and too large sides are refused.
  struct Case {
    int w, h;
    bool ok;
    int sw, sh;
  } cases[] = {{100, 60, true, 128, 64}, {1, 1, true, 1, 1},     {2, 3, true, 2, 4},
               {256, 129, true, 256, 256}, {0, 5, false, 0, 0},  {5, 0, false, 0, 0},
               {-3, 4, false, 0, 0},     {5000, 8, false, 0, 0}};
  // The images are counted against this starting number, so others that already exist do not
  // matter.
  const int images = overlay_images::Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // Made anew inside the loop: a composite still alive from the last case would lend its images,
    // and the sizes below would be the old ones.
    CompositeTex tex;
    EXPECT_EQ(tex.Create(c.w, c.h), c.ok);
    if (c.ok) {
      ASSERT_TRUE(tex.IsComplete());
      EXPECT_EQ(tex.CompositeImage()->bitmap.Width(), c.sw);
      EXPECT_EQ(tex.CompositeImage()->bitmap.Height(), c.sh);
      EXPECT_NE(tex.CompositeImage()->bitmap.Flags() & Texture::kRenderTexture, 0u);
      EXPECT_EQ(tex.WordTexture()->Width(), c.sw);
      EXPECT_EQ(tex.WordTexture()->Height(), c.sh);
      EXPECT_EQ(tex.GetTexture()->Width(), c.sw);
      EXPECT_EQ(tex.GetTexture()->Height(), c.sh);
      EXPECT_EQ(tex.GetTexture()->Format(), Texture::kFormatArgb);
      EXPECT_EQ(tex.Quad()->GetImage(), tex.WordImage());
      EXPECT_EQ(tex.Quad()->BlendFlagsB(), CompositeTex::kQuadFlags);
      EXPECT_EQ(overlay_images::Count(), images + 2);
    } else {
      // A refused size leaves nothing half made: each part is null and the image count is
      // unchanged.
      EXPECT_FALSE(tex.IsComplete());
      EXPECT_EQ(tex.CompositeImage(), nullptr);
      EXPECT_EQ(tex.WordImage(), nullptr);
      EXPECT_EQ(tex.Quad(), nullptr);
      EXPECT_EQ(tex.GetTexture(), nullptr);
      EXPECT_EQ(overlay_images::Count(), images);
    }
  }
  EXPECT_EQ(overlay_images::Count(), images);
}

TEST_F(CompositeTexTest, ASecondCompositeSharesTheImagesWhateverItsSize) {
  CompositeTex first, second;
  ASSERT_TRUE(first.Create(64, 64));
  ASSERT_TRUE(second.Create(16, 16));
  EXPECT_EQ(second.CompositeImage(), first.CompositeImage());
  EXPECT_EQ(second.WordImage(), first.WordImage());
  // The width is that of the shared image, made for the first composite, and not the 16 asked for.
  // The read-back texture is not shared and keeps the 16.
  EXPECT_EQ(second.Width(), 64);
  EXPECT_EQ(first.CompositeImage()->references, 2);
  EXPECT_EQ(second.GetTexture()->Width(), 16);
  // Giving up the first drops one reference; the images stay usable for the second.
  first.Release();
  EXPECT_TRUE(second.IsComplete());
  EXPECT_EQ(second.CompositeImage()->references, 1);
}

TEST_F(CompositeTexTest, MissingPartsAndInputsFail) {
  Texture* picture = Filled(8, 8, Texture::kFormatArgb, [](int, int) { return 0xFF00FF00u; });
  // Before Create every call must fail by its return value, not crash on a missing part.
  CompositeTex none;
  EXPECT_FALSE(none.DrawImage(picture, 0xFFFFFFFFu));
  EXPECT_FALSE(none.DrawWord("24", kFont, 0xFFFFFFFFu, 0, 0, 1, 1, 0));
  EXPECT_FALSE(none.ReadBack(nullptr, true));
  EXPECT_FALSE(none.SaveTga("x.tga", nullptr, true));

  // With a complete composite, each call now leaves out one input at a time, and the calls with
  // nothing missing show that the rest was in order.
  CompositeTex tex;
  ASSERT_TRUE(tex.Create(32, 32));
  EXPECT_FALSE(tex.DrawImage(nullptr, 0xFFFFFFFFu));
  EXPECT_TRUE(tex.DrawImage(picture, 0xFFFFFFFFu));
  EXPECT_FALSE(tex.DrawWord(nullptr, kFont, 0xFFFFFFFFu, 0, 0, 1, 1, 0));
  EXPECT_FALSE(tex.DrawWord("24", nullptr, 0xFFFFFFFFu, 0, 0, 1, 1, 0));
  EXPECT_FALSE(tex.DrawWord("24", "NOSUCHFONT", 0xFFFFFFFFu, 0, 0, 1, 1, 0));
  EXPECT_TRUE(tex.DrawWord("24", kFont, 0xFFFFFFFFu, 0, 0, 1, 1, 0));

  // The reference holds no composite until Create succeeds, and its calls return false or null
  // till then. A refused Create leaves it empty.
  CompositeTexRef ref;
  EXPECT_FALSE(ref.DrawImage(picture, 0xFFFFFFFFu));
  EXPECT_FALSE(ref.DrawWord("24", kFont, 0xFFFFFFFFu, 0, 0, 1, 1, 0));
  EXPECT_FALSE(ref.ReadBack(nullptr, false));
  EXPECT_FALSE(ref.SaveTga("x.tga", nullptr, false));
  EXPECT_EQ(ref.GetTexture(), nullptr);
  EXPECT_FALSE(ref.Create(0, 4));
  EXPECT_EQ(ref.Get(), nullptr);
  ASSERT_TRUE(ref.Create(16, 16));
  EXPECT_TRUE(ref.DrawImage(picture, 0xFFFFFFFFu));
  EXPECT_TRUE(ref.ReadBack(nullptr, false));
  EXPECT_EQ(ref.GetTexture(), ref.Get()->GetTexture());
  ref.Release();
  EXPECT_EQ(ref.GetTexture(), nullptr);
  EngineCore::DestroyTexture(picture);
}

TEST_F(CompositeTexTest, TheQuadCoversTheRectangleAndTurnsAboutItsFirstCorner) {
  CompositeTex tex;
  ASSERT_TRUE(tex.Create(100, 60));  // 128 x 64
  // The log may already hold draws from the set-up, so the count is taken as a difference of one.
  const size_t drawsBefore = fx.gfx.Log().Count(gpu::Op::kDrawPrimitive);
  // Position and size are fractions of the composite's sides, followed by the far u and v and the
  // angle in degrees. A null texture leaves out the picture but still draws the quad.
  ASSERT_TRUE(tex.DrawQuad(nullptr, 0xFF102030u, 0.25f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0.0f));
  EXPECT_EQ(fx.gfx.Log().Count(gpu::Op::kDrawPrimitive), drawsBefore + 1);
  // x0 = 32, y0 = 32, w' = 64, h' = 16: exactly the axis-aligned rectangle.
  const float expected[4][4] = {{32, 32, 0, 0}, {32, 48, 0, 0.5f}, {96, 48, 0.75f, 0.5f}, {96, 32, 0.75f, 0}};
  for (int n = 0; n < 4; ++n) {
    float x, y, u, v;
    Corner(tex, n, &x, &y, &u, &v);
    EXPECT_EQ(x, expected[n][0]) << n;
    EXPECT_EQ(y, expected[n][1]) << n;
    EXPECT_EQ(u, expected[n][2]) << n;
    EXPECT_EQ(v, expected[n][3]) << n;
  }
  float z = 0;
  uint32_t colour = 0;
  tex.Quad()->GetVertex(2, nullptr, nullptr, &z, nullptr, nullptr, &colour);
  EXPECT_EQ(z, 1.0f);
  EXPECT_EQ(colour, 0xFF102030u);

  // At 90 degrees: vertex 3 at (x0, y0 + w'), vertex 1 at (x0 - h', y0), vertex 2 at
  // (x0 - h', y0 + w'); the factor is a little above pi / 180.
  ASSERT_TRUE(tex.DrawQuad(nullptr, 0xFFFFFFFFu, 0.25f, 0.5f, 0.5f, 0.25f, 1, 1, 90.0f));
  // The turn maps an offset (dx, dy) from the first corner to (dx cos - dy sin, dx sin + dy cos):
  // vertex 2, offset (64, 16), goes to (-16, 64) and so to (16, 96).
  const float turned[4][2] = {{32, 32}, {16, 32}, {16, 96}, {32, 96}};
  for (int n = 0; n < 4; ++n) {
    float x, y, u, v;
    Corner(tex, n, &x, &y, &u, &v);
    EXPECT_NEAR(x, turned[n][0], 0.01f) << n;
    EXPECT_NEAR(y, turned[n][1], 0.01f) << n;
  }
  // At 30 degrees the rectangle keeps its sides.
  ASSERT_TRUE(tex.DrawQuad(nullptr, 0xFFFFFFFFu, 0.25f, 0.5f, 0.5f, 0.25f, 1, 1, 30.0f));
  float x[4], y[4], u, v;
  for (int n = 0; n < 4; ++n) Corner(tex, n, &x[n], &y[n], &u, &v);
  EXPECT_NEAR(std::hypot(x[3] - x[0], y[3] - y[0]), 64.0f, 0.01f);
  EXPECT_NEAR(std::hypot(x[1] - x[0], y[1] - y[0]), 16.0f, 0.01f);
  EXPECT_NEAR(std::hypot(x[2] - x[1], y[2] - y[1]), 64.0f, 0.01f);
  EXPECT_NEAR(std::hypot(x[2] - x[3], y[2] - y[3]), 16.0f, 0.01f);
}

TEST_F(CompositeTexTest, AWordIsStretchedByItsMeasuredExtent) {
  Font* font = EngineCore::FindFont(kFont);
  ASSERT_NE(font, nullptr);
  // Values unlike the usual ones, so that a font put back to a default instead of to its former
  // state fails the checks at the end.
  font->SetScale(2.0f, 3.0f);
  const uint32_t colour = font->Colour();
  // A short word in a roomy image, and ten wide letters in an image of 8 pixels to reach the
  // clamp.
  struct Case {
    int size;
    const char* text;
  } cases[] = {{64, "24"}, {8, "WWWWWWWWWW"}};
  for (const Case& c : cases) {
    CompositeTex tex;
    ASSERT_TRUE(tex.Create(c.size, c.size));
    ASSERT_TRUE(tex.DrawWord(c.text, kFont, 0xFFFF0000u, 0.1f, 0.2f, 0.5f, 0.25f, 0.0f));
    int w = 0, h = 0;
    font->GetTextExtent(c.text, &w, &h, 0);
    float u = 0, v = 0;
    uint32_t vertexColour = 0;
    tex.Quad()->GetVertex(2, nullptr, nullptr, nullptr, &u, &v, &vertexColour);
    // The quad shows just the part of the word image the text covers: a width of 16 in an image of
    // 64 gives u = 0.25. A text wider than the image stops at 1.
    EXPECT_FLOAT_EQ(u, std::min(w, c.size) / float(c.size)) << c.text;
    EXPECT_FLOAT_EQ(v, std::min(h, c.size) / float(c.size)) << c.text;
    // The quad is white although the word is asked for in red, so the quad does not tint the word
    // a second time.
    EXPECT_EQ(vertexColour, 0xFFFFFFFFu);
    if (w > c.size) {
      EXPECT_EQ(u, 1.0f);
    }
  }
  // The font's own state is left as it was.
  EXPECT_EQ(font->ScaleX(), 2.0f);
  EXPECT_EQ(font->ScaleY(), 3.0f);
  EXPECT_EQ(font->Colour(), colour);
}

TEST_F(CompositeTexTest, ReadBackTakesAlphaFromAUsableSourceOnly) {
  // The picture: left half 0x80112233, right half 0x40445566 (alpha as drawn).
  auto drawn = [](int x) { return x < 4 ? 0x80112233u : 0x40445566u; };
  // The alpha x + 16 * y differs at every place and stays below 256 even in the 16 x 12 source, so
  // a wrong row or column shows. The colour 0xABCDEF must never turn up in the result.
  auto sourceAlpha = [](int x, int y) { return uint32_t((x + 16 * y) & 0xFF) << 24 | 0x00ABCDEFu; };
  struct Case {
    const char* what;
    int w, h, format;  // 0: no alpha source
    bool opaque;
    int expect;  // 0 as drawn, 1 opaque, 2 the source's alpha
  } cases[] = {
      {"no source, not opaque", 0, 0, 0, false, 0},
      {"no source, opaque", 0, 0, 0, true, 1},
      {"usable source", 8, 8, Texture::kFormatArgb, false, 2},
      {"larger source, read at the same place", 16, 12, Texture::kFormatArgb, true, 2},
      {"smaller source, opaque", 8, 4, Texture::kFormatArgb, true, 1},
      {"smaller source, not opaque", 4, 8, Texture::kFormatArgb, false, 0},
      {"source of another format, opaque", 8, 8, Texture::kFormat565, true, 1},
      {"source of another format, not opaque", 8, 8, Texture::kFormat565, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompositeTex tex;
    ASSERT_TRUE(tex.Create(8, 8));
    // The pixels are put straight into the composite image, so the result does not depend on
    // drawing.
    Texture& picture = tex.CompositeImage()->bitmap;
    picture.FillRect(0, 0, 4, 8, drawn(0));
    picture.FillRect(4, 0, 4, 8, drawn(4));
    Texture* source = c.format == 0 ? nullptr : Filled(c.w, c.h, c.format, sourceAlpha);
    ASSERT_TRUE(tex.ReadBack(source, c.opaque));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint32_t colour = drawn(x);
        // For example, pixel (3, 2) with a usable source has alpha 3 + 32 = 0x23 and the left
        // half's colour, which makes 0x23112233.
        const uint32_t want = c.expect == 0   ? colour
                              : c.expect == 1 ? (colour | 0xFF000000u)
                                              : ((colour & 0xFFFFFFu) | (sourceAlpha(x, y) & 0xFF000000u));
        ASSERT_EQ(LockedPixel(*tex.GetTexture(), 0, x, y), want) << x << ", " << y;
      }
    }
    if (source != nullptr) EngineCore::DestroyTexture(source);
  }
}

TEST_F(CompositeTexTest, SaveTgaWritesTheHeaderAndPixelsTopRowFirst) {
  TempFolder folder;
  CompositeTex tex;
  ASSERT_TRUE(tex.Create(4, 2));
  Texture& picture = tex.CompositeImage()->bitmap;
  // The two rows differ, and so does the last pixel, so a file written upside down or mirrored
  // cannot match.
  picture.FillRect(0, 0, 4, 1, 0x80102030u);
  picture.FillRect(0, 1, 4, 1, 0x40A0B0C0u);
  picture.FillRect(3, 1, 1, 1, 0x00FF0000u);
  const std::string path = folder / "paint.tga";
  ASSERT_TRUE(tex.SaveTga(path.c_str(), nullptr, false));

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 0x28};
  // The header's 18 bytes and 4 x 2 pixels of four bytes make 50, with nothing after the pixels.
  ASSERT_EQ(file.size(), 18u + 4 * 2 * 4);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 18), header);
  // A pixel is stored with its lowest byte first: 0x80102030 becomes 30 20 10 80, that is blue,
  // green, red, alpha.
  const std::vector<uint8_t> firstPixels = {0x30, 0x20, 0x10, 0x80, 0x30, 0x20, 0x10, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.begin() + 26), firstPixels);
  // The bottom right pixel, 0x00FF0000, ends the file, so rows run downwards and the alpha of 0 is
  // kept as drawn.
  const std::vector<uint8_t> lastPixel = {0x00, 0x00, 0xFF, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), lastPixel);

  // The engine's own picture reader reads the same pixels back.
  gpu::PixelImage decoded;
  ASSERT_EQ(gpu::DecodeImage(file.data(), file.size(), 0, &decoded), gpu::kOk);
  ASSERT_EQ(decoded.width, 4u);
  ASSERT_EQ(decoded.height, 2u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t v;
      std::memcpy(&v, decoded.bytes.data() + y * decoded.pitch + x * 4, 4);
      // SaveTga reads the picture back into the composite's own texture on its way to the file, so
      // that texture is what the decoded file is held against.
      EXPECT_EQ(v, LockedPixel(*tex.GetTexture(), 0, x, y)) << x << ", " << y;
    }
  }

  // With the opaque flag every alpha byte is 0xFF.
  ASSERT_TRUE(tex.SaveTga(path.c_str(), nullptr, true));
  std::ifstream again(path, std::ios::binary);
  const std::vector<uint8_t> opaque((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  ASSERT_EQ(opaque.size(), file.size());
  // The first alpha byte is the fourth byte after the header, at 21, and the next ones follow four
  // apart.
  for (size_t i = 18 + 3; i < opaque.size(); i += 4) EXPECT_EQ(opaque[i], 0xFF) << i;

  // A path that cannot be written: false and no file.
  std::ofstream(folder / "blocked") << "";
  const std::string blocked = folder / "blocked/paint.tga";
  EXPECT_FALSE(tex.SaveTga(blocked.c_str(), nullptr, false));
  EXPECT_FALSE(std::filesystem::exists(blocked));
}

}  // namespace
