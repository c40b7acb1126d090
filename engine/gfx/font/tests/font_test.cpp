// Fonts on the recording device: TrueType atlases, bitmap fonts from their markers,
// extents, drawing in batches, styling, the engine's font list and device resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/gfx/font/font.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/texture/overlay_image.h"

namespace {

// Asks for a new instance, so each call gives a font of its own even when the name is already
// loaded. The background is 0, so uncovered atlas texels are 0. A failed load is only recorded
// here, because ASSERT cannot leave a function that returns a value; callers check for null.
Font* LoadTrueType(const char* name, int points, int weight = 400, uint32_t colour = 0xFFFFFFFF) {
  Font* font = nullptr;
  EXPECT_EQ(EngineCore::LoadFontEx(name, points, weight, colour, 0, EngineCore::kFontNewInstance, &font), 0)
      << EngineCore::LastErrorText();
  return font;
}

// Every texel of a 16-bit texture level, rows top first, through one lock.
std::vector<uint16_t> Texels16(Texture& t) {
  // Stays empty when the lock fails, so callers compare the size before they index into it.
  std::vector<uint16_t> out;
  const uint8_t* bits = t.Lock(0, TextureDevice::kLockReadOnly);
  if (bits == nullptr) return out;
  for (int y = 0; y < t.Height(); ++y) {
    // Rows are stepped by the pitch, which may be more than width x 2. The low byte comes first,
    // as Rasterise writes it.
    const uint8_t* row = bits + static_cast<ptrdiff_t>(y) * t.Pitch();
    for (int x = 0; x < t.Width(); ++x) out.push_back(static_cast<uint16_t>(row[x * 2] | row[x * 2 + 1] << 8));
  }
  t.Unlock(0);
  return out;
}

// The advances the font's rule gives, summed.
int SumOfSteps(const Font& font, const char* text) {
  int sum = 0;
  for (const char* p = text; *p; ++p) {
    const GlyphEntry& g = font.Glyph(static_cast<unsigned char>(*p));
    // advanceWidth already holds A + B plus C when C is not negative, so only a negative C is
    // still to be added. With A 1, B 8 and C -2 the advance width is 9 and the step 9 - 2 + 1 = 8.
    // Codes the font does not draw are not filtered out, so the text must hold only drawable ones.
    sum += g.advanceWidth + std::min(g.rightBearing, 0) + 1;
  }
  return sum;
}

}  // namespace

TEST(FontTrueType, AtlasSizeFollowsThePointSize) {
  FontFixture fx;
  // Sizes on both sides of each limit: 20 is still in the small atlas and 40 in the middle one, as
  // the limits are exclusive.
  const struct {
    int points, width, height;
  } cases[] = {{8, 256, 256}, {20, 256, 256}, {21, 512, 512}, {40, 512, 512}, {41, 1024, 512}};
  for (const auto& c : cases) {
    Font* font = LoadTrueType("ARIAL.TTF", c.points);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->TextureWidth(), c.width) << c.points;
    EXPECT_EQ(font->TextureHeight(), c.height) << c.points;
    EXPECT_EQ(font->Atlas()->bitmap.Width(), c.width);
    EXPECT_EQ(font->Atlas()->bitmap.Height(), c.height);
    EXPECT_EQ(font->Atlas()->bitmap.Format(), Texture::kFormat4444);
    EXPECT_EQ(font->Mode(), Font::kModeQuads | Font::kModeProportional);
    // One past the last rasterised character, 126, since LastChar is an exclusive end.
    EXPECT_EQ(font->LastChar(), 127);
  }
}

TEST(FontTrueType, GlyphsThatOverflowTheAtlasAreClippedToIt) {
  FontFixture fx;
  // The bold face at 20 points needs more rows than a 256 x 256 atlas has.
  Font* font = LoadTrueType("ARIAL.TTF", 20, 800);
  ASSERT_NE(font, nullptr);
  bool clipped = false;
  for (int c = 32; c <= 126; ++c) {
    const GlyphEntry& g = font->Glyph(static_cast<unsigned char>(c));
    // A glyph 24 high placed at row 240 keeps 256 - 240 = 16 rows. Only the height is clamped, not
    // y, so this also needs the last row of glyphs to start no lower than 256.
    EXPECT_LE(g.y + g.height, 256) << c;
    // CellHeight is the largest height before clipping, so a smaller one is taken as clipped. That
    // holds while the face reports one height for all its characters.
    if (g.height < font->CellHeight()) clipped = true;
  }
  EXPECT_TRUE(clipped);
}

TEST(FontTrueType, AtlasHoldsCoverageAsGreyWithAlpha) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14, 800);
  ASSERT_NE(font, nullptr);
  Texture& atlas = font->Atlas()->bitmap;
  const std::vector<uint16_t> texels = Texels16(atlas);
  // Also catches a failed lock, for which Texels16 returns nothing.
  ASSERT_EQ(texels.size(), 256u * 256u);
  // Every texel is either the transparent background or four equal nibbles.
  int ink = 0;
  for (size_t i = 0; i < texels.size(); ++i) {
    const uint16_t v = texels[i];
    if (v == 0) continue;
    // The copy turns a blue byte of 0xA7 into its high nibble, 0xA, repeated four times: 0xAAAA.
    // Bytes up to 15 become the background, so ink has a nibble of at least 1 and cannot be
    // mistaken for the skipped zeros.
    ASSERT_EQ(v, (v & 0xF) * 0x1111u) << i;
    ++ink;
  }
  // Without this an atlas left wholly empty would pass the loop above.
  EXPECT_GT(ink, 500);
  // The space's cell is empty.
  const GlyphEntry& space = font->Glyph(' ');
  // Samples the middle row of the cell, one column in; 256 is the atlas width in texels.
  EXPECT_EQ(texels[size_t(space.y + font->CellHeight() / 2) * 256 + size_t(space.x + 1)], 0u);
}

TEST(FontTrueType, EachFontHasAnAtlasOfItsOwn) {
  FontFixture fx;
  Font* small = LoadTrueType("ARIAL.TTF", 12);
  ASSERT_NE(small, nullptr);
  Texture& first = small->Atlas()->bitmap;
  // Copied before the second load, so that a later write into the first font's atlas would show in
  // the comparison at the end.
  const std::vector<uint16_t> before = Texels16(first);
  Font* large = LoadTrueType("TAHOMA.TTF", 30, 800);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(small->Atlas(), large->Atlas());
  EXPECT_EQ(EngineCore::FindOverlayImage("FONTTEX"), nullptr);
  EXPECT_EQ(Texels16(first), before);
}

TEST(FontExtent, CharactersOutsideTheRangeAreSkipped) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14);
  ASSERT_NE(font, nullptr);
  // Codes just outside both ends of the range, 31 and 127, along with the extremes of a byte.
  for (int c : {0, 1, 31, 127, 128, 200, 255}) EXPECT_EQ(font->Advance(static_cast<unsigned char>(c), 0), 0) << c;
  int plain = 0, mixed = 0;
  font->GetTextExtent("AB", &plain, nullptr, 0);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, \x01A
  // and \x80B would each be read as a single escape.
  font->GetTextExtent("\x01" "A\x7F\x80" "B\xFF", &mixed, nullptr, 0);
  EXPECT_EQ(mixed, plain);

  // Nothing drawable: no vertices and no draw.
  const uint32_t queued = font->QueuedVertices();
  EXPECT_EQ(font->DrawText("\x01\x7F\x90", 10, 10, nullptr, 0), 0);
  EXPECT_EQ(font->QueuedVertices(), queued);
  EXPECT_TRUE(fx.Draws().empty());
}

TEST(FontExtent, WidthsAndHeightsFollowTheFlags) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14);
  ASSERT_NE(font, nullptr);
  const char* text = "Lap 12 of 200";
  const int steps = SumOfSteps(*font, text);
  const int cellHeight = font->CellHeight();
  // The two factors differ, so a width scaled by the vertical factor, or the reverse, would show.
  font->SetScale(1.5f, 2.0f);
  int roundedSteps = 0;
  for (const char* p = text; *p; ++p) {
    const GlyphEntry& g = font->Glyph(static_cast<unsigned char>(*p));
    // Here each step is scaled and rounded by itself, while kDrawScaleFromFont scales the sum and
    // cuts it off. Two steps of 7 at 1.5 give 11 + 11 = 22 one way and 21 the other.
    roundedSteps += static_cast<int>(std::floor((g.advanceWidth + std::min(g.rightBearing, 0) + 1) * 1.5f + 0.5f));
  }
  const struct {
    uint32_t flags;
    int width, height;
  } cases[] = {
      {0, steps, cellHeight - 2},                                              // scale 1 unless flags are 1
      {Font::kDrawScaleFromFont, static_cast<int>(steps * 1.5f), (cellHeight - 2) * 2},
      {Font::kDrawUnscaledSize, steps, cellHeight - 2},
      {Font::kDrawUnscaledPosition, roundedSteps, cellHeight - 2},
  };
  for (const auto& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(font->GetTextExtent(text, &w, &h, c.flags), c.width) << c.flags;
    EXPECT_EQ(w, c.width) << c.flags;
    EXPECT_EQ(h, c.height) << c.flags;
  }
  // Without a width asked for, the height is returned.
  EXPECT_EQ(font->GetTextExtent(text, nullptr, nullptr, 0), cellHeight - 2);
}

TEST(FontExtent, SpacesStepByTheirAdvanceOnce) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14);
  ASSERT_NE(font, nullptr);
  const GlyphEntry& space = font->Glyph(' ');
  // A space is all C: stepping by its width plus C again would make it twice as wide.
  ASSERT_GT(space.rightBearing, 2);
  // advanceWidth is A + B + C here, so equality means that A and B add up to nothing.
  EXPECT_EQ(space.advanceWidth, space.rightBearing);
  EXPECT_EQ(font->Advance(' ', 0), space.advanceWidth + 1);
  // A glyph with a negative C steps by A + B + C + 1 too.
  for (int c = 33; c <= 126; ++c) {
    const GlyphEntry& g = font->Glyph(static_cast<unsigned char>(c));
    if (g.rightBearing < 0) {
      EXPECT_EQ(font->Advance(static_cast<unsigned char>(c), 0), g.advanceWidth + g.rightBearing + 1) << c;
    }
  }
}

TEST(FontDraw, LongStringsDrawWholeInBatchesOf128) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14);
  ASSERT_NE(font, nullptr);
  // One character more than a batch holds, the smallest string that needs a second draw.
  const std::string text(129, 'W');
  fx.gfx.Log().Clear();
  EXPECT_EQ(font->DrawText(text.c_str(), 0, 0, nullptr, 0), 0);
  // 128 characters fill the buffer; the 129th starts it again at vertex 0.
  EXPECT_EQ(fx.Draws(), (std::vector<std::string>{"DrawPrimitive(4, 0, 256)", "DrawPrimitive(4, 0, 2)"}));
  EXPECT_EQ(font->QueuedVertices(), 6u);
  // Text of the same frame is appended behind.
  fx.gfx.Log().Clear();
  EXPECT_EQ(font->DrawText("AB", 0, 20, nullptr, 0), 0);
  EXPECT_EQ(fx.Draws(), (std::vector<std::string>{"DrawPrimitive(4, 6, 4)"}));
  // The 6 vertices of the 129th character plus 2 x 6 for the new text.
  EXPECT_EQ(font->QueuedVertices(), 18u);

  // The quads are where the pen put them: glyph after glyph, each its own width.
  gpu::Device* d = fx.gfx.device.Device();
  void* bytes = nullptr;
  // Skips the 6 vertices of the last W and reads the two quads of "AB", 12 vertices of 28 bytes,
  // or 7 floats, each.
  ASSERT_EQ(d->LockVertexBuffer(font->Buffer().buffer, 6 * 28, 12 * 28, gpu::kLockReadOnly, &bytes), gpu::kOk);
  float v[7 * 12];
  std::memcpy(v, bytes, sizeof(v));
  d->UnlockVertexBuffer(font->Buffer().buffer);
  const GlyphEntry& a = font->Glyph('A');
  EXPECT_EQ(v[0], 0.0f);                                         // x0 of A
  EXPECT_EQ(v[1], 20.0f);                                        // y0
  // Vertex 2 is the corner opposite vertex 0, so it carries the far x and y of the quad.
  EXPECT_EQ(v[2 * 7], static_cast<float>(a.advanceWidth));       // x1 of A
  EXPECT_EQ(v[2 * 7 + 1], 20.0f + static_cast<float>(a.height)); // y1
  // Vertex 6 opens the second quad. It starts at the pen step, which differs from the first quad's
  // width by the extra pixel and any negative C.
  EXPECT_EQ(v[6 * 7], static_cast<float>(font->Advance('A', 0)));  // x0 of B
  uint32_t colour;
  // The fifth value of a vertex is a packed colour, so its bytes are copied rather than read as a
  // float; 0xFFFFFFFF would be a NaN.
  std::memcpy(&colour, &v[4], 4);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(v[5], a.x / 256.0f);
}

TEST(FontStyle, ColourBlendAndLevels) {
  FontFixture fx;
  // Built directly and never loaded, so the values below are the members' defaults.
  Font font(fx.Graphics());
  EXPECT_EQ(font.Colour(), 0xC0FFFFFFu);
  EXPECT_EQ(font.BlendA(), 0u);
  EXPECT_EQ(font.BlendB(), 192u);
  EXPECT_EQ(font.BlendLevel(), 127u);
  EXPECT_EQ(font.SecondaryColour(), 0x10002u);
  font.SetColor(0xC0FFFFFF);
  EXPECT_EQ(font.BlendA(), 32u);
  font.SetColor(0x00FFFFFF);
  EXPECT_EQ(font.BlendA(), 0u);
  // Only the bits the font uses are kept: 32 of A, and 64 and 128 of B.
  font.SetBlend(0xFF, 0xFF);
  EXPECT_EQ(font.BlendA(), 32u);
  EXPECT_EQ(font.BlendB(), 0xC0u);
  // The order matters: levels 5 and -1 are ignored, so they must still show the 8 set by level 4
  // just before.
  const struct {
    int level;
    uint32_t blend;
  } levels[] = {{0, 191}, {1, 127}, {2, 63}, {3, 0}, {4, 8}, {5, 8}, {-1, 8}};
  for (const auto& l : levels) {
    font.SetSecondaryColor(0x123456, l.level);
    EXPECT_EQ(font.BlendLevel(), l.blend) << l.level;
  }
  EXPECT_EQ(font.SecondaryColour(), 0x123456u);

  // Load flags of TrueType fonts: blend bits and the alpha-test level.
  const struct {
    uint32_t flags, blendB, level;
  } loads[] = {{0, 192, 0}, {0x200, 192, 4}, {0x400, 192, 8}, {0x800, 192, 10}, {0x600, 192, 4}};
  // Blend B starts at 192, which already has both load bits set. 0x600 asks for levels 4 and 8
  // together, and 4 wins because it is tested first. Each load needs a new instance, or the flags
  // of an already loaded ARIAL would be read instead.
  for (const auto& l : loads) {
    Font* f = nullptr;
    ASSERT_EQ(EngineCore::LoadFontEx("ARIAL.TTF", 10, 400, 0x00FFFFFF, 0, l.flags | EngineCore::kFontNewInstance, &f), 0);
    EXPECT_EQ(f->BlendB(), l.blendB);
    EXPECT_EQ(f->BlendLevel(), l.level) << l.flags;
    EXPECT_EQ(f->BlendA(), 0u);  // colour without alpha
  }
}

TEST(FontList, FontsAreSharedByKey) {
  FontFixture fx;
  Font* a = nullptr;
  Font* b = nullptr;
  ASSERT_EQ(EngineCore::LoadFont(&a, "arial.ttf", 0), 0);
  ASSERT_EQ(EngineCore::LoadFont(&b, "ARIAL", 0), 0);
  EXPECT_EQ(a, b);
  // Both spellings lead to the same key, so the second load only adds a reference.
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(a->Key(), "ARIAL");
  EXPECT_EQ(a->PointSize(), 24);
  EXPECT_EQ(a->Colour(), 0xFFFFFFu);
  EXPECT_EQ(EngineCore::FindFont("Arial.TTF"), a);
  EXPECT_EQ(EngineCore::FontCount(), 1);

  // A new instance of a loaded key is a font of its own.
  Font* c = LoadTrueType("ARIAL.TTF", 10);
  EXPECT_NE(c, a);
  EXPECT_EQ(EngineCore::FontCount(), 2);

  // The first two releases use up the references of a, the font found first under this key. Only
  // then does the key lead to c, whose single reference goes with the third release.
  EXPECT_EQ(EngineCore::ReleaseFont("ARIAL"), 0);
  EXPECT_EQ(EngineCore::FindFont("ARIAL"), a);
  EXPECT_EQ(EngineCore::ReleaseFont("ARIAL"), 0);
  EXPECT_EQ(EngineCore::FindFont("ARIAL"), c);
  EXPECT_EQ(EngineCore::ReleaseFont("ARIAL"), 0);
  EXPECT_EQ(EngineCore::FindFont("ARIAL"), nullptr);
  EXPECT_EQ(EngineCore::ReleaseFont("ARIAL"), -1);
}

TEST(FontList, ForwardsReachTheFontByName) {
  FontFixture fx;
  Font* font = LoadTrueType("TAHOMA.TTF", 12);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(EngineCore::SetFontStyle("tahoma", 0x80FF0000, 32, 64, 0x00FF00, 2), 0);
  EXPECT_EQ(font->Colour(), 0x80FF0000u);
  EXPECT_EQ(font->BlendA(), 32u);
  EXPECT_EQ(font->BlendB(), 64u);
  // Level 2 stands for blend level 63.
  EXPECT_EQ(font->BlendLevel(), 63u);
  EXPECT_EQ(EngineCore::SetFontOption("TAHOMA.TTF", 2.0f, 3.0f), 0);
  EXPECT_EQ(font->ScaleX(), 2.0f);
  EXPECT_EQ(font->ScaleY(), 3.0f);
  fx.gfx.Log().Clear();
  EXPECT_EQ(EngineCore::DrawFontText("TAHOMA", "Go", 1, 1, nullptr, 0), 0);
  EXPECT_EQ(fx.Draws().size(), 1u);
  // Kept to show that the rebuild makes another buffer instead of keeping this one.
  const gpu::VertexBufferHandle old = font->Buffer().buffer;
  EXPECT_EQ(EngineCore::RebuildFont("TAHOMA"), 0);
  EXPECT_NE(font->Buffer().buffer, old);

  // "TAHOM" shows that a name must match the whole key, not just its beginning.
  for (const char* unknown : {"COURIER", "", "TAHOM"}) {
    EXPECT_EQ(EngineCore::SetFontStyle(unknown, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(EngineCore::SetFontOption(unknown, 1, 1), -1);
    EXPECT_EQ(EngineCore::DrawFontText(unknown, "x", 0, 0, nullptr, 0), -1);
    EXPECT_EQ(EngineCore::RebuildFont(unknown), -1);
  }
  EngineCore::Forward2D(7);
  EXPECT_EQ(EngineCore::Value2D(), 7u);
}

TEST(FontList, FailedLoadsLeaveNothing) {
  FontFixture fx;
  // A non-null value that is never dereferenced: it proves that a failed load sets the caller's
  // pointer to null.
  Font* font = reinterpret_cast<Font*>(0x1);
  EXPECT_EQ(EngineCore::LoadFont(&font, "MISSING.BMP", 0), -1);
  EXPECT_EQ(font, nullptr);
  // The face itself loads in other tests; here the point size of 0 makes the load fail.
  EXPECT_EQ(EngineCore::LoadFontEx("ARIAL.TTF", 0, 400, 0, 0, 0, &font), -1);
  EXPECT_EQ(EngineCore::LoadFont(&font, "", 0), -1);
  EXPECT_EQ(EngineCore::FontCount(), 0);
}

TEST(FontDevice, AResetRebuildsTheBuffer) {
  FontFixture fx;
  Font* font = LoadTrueType("ARIAL.TTF", 14);
  ASSERT_NE(font, nullptr);
  // Drawing first gives the atlas its device copy, so that the release has one to drop.
  ASSERT_EQ(font->DrawText("Before", 0, 0, nullptr, 0), 0);
  EXPECT_TRUE(font->Atlas()->bitmap.deviceTexture);
  fx.Graphics().ReleaseResources(nullptr);
  EXPECT_FALSE(font->Buffer().buffer);
  EXPECT_FALSE(font->Atlas()->bitmap.deviceTexture);
  ASSERT_EQ(fx.Graphics().RestoreResources(nullptr), 0);
  EXPECT_TRUE(font->Buffer().buffer);
  // The new buffer holds none of the earlier text, so filling must begin again at vertex 0.
  EXPECT_EQ(font->QueuedVertices(), 0u);
  fx.gfx.Log().Clear();
  EXPECT_EQ(font->DrawText("After", 0, 0, nullptr, 0), 0);
  // Five characters make 10 triangles, starting at vertex 0 and not behind the text drawn before
  // the reset.
  EXPECT_EQ(fx.Draws(), (std::vector<std::string>{"DrawPrimitive(4, 0, 10)"}));
  EXPECT_TRUE(font->Atlas()->bitmap.deviceTexture);
}
