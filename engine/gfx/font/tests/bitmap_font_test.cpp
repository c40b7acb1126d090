// Bitmap fonts: cells read from the marker pixels, markers keyed out, the atlas for
// textured quads, blits on small-texture devices, and the pictures the reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/gfx/font/bitmap_font_cells.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/texture/overlay_image.h"

namespace {

// A picture as 32-bit pixels for the reader (0xAARRGGBB little-endian).
struct Pixels32 {
  std::vector<uint8_t> bytes;
  FontPixels view;
  explicit Pixels32(const ArgbPicture& p) : bytes(size_t(p.width) * p.height * 4) {
    for (size_t i = 0; i < p.pixels.size(); ++i) {
      for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(p.pixels[i] >> (8 * b));
    }
    view = FontPixels{bytes.data(), int(p.width), int(p.height), int(p.width) * 4, 4, false};
  }
  uint32_t At(int x, int y) const {
    const uint8_t* q = &bytes[(size_t(y) * view.width + x) * 4];
    return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
  }
};

}  // namespace

TEST(BitmapFontCells, CellsAndWidthsComeFromTheMarkers) {
  Pixels32 p(PaintBitmapFont());
  BitmapFontLayout layout;
  std::string error;
  ASSERT_EQ(ReadBitmapFontCells(p.view, &layout, &error), 0) << error;
  EXPECT_EQ(layout.cellWidth, 8);
  EXPECT_EQ(layout.cellHeight, 10);
  EXPECT_EQ(layout.columns, 16);
  EXPECT_EQ(layout.rows, 8);
  EXPECT_EQ(layout.lastChar, 32 + 128);
  EXPECT_EQ(layout.cellEnd, 0x0000FFu);
  EXPECT_EQ(layout.glyphEnd, 0xFF0000u);
  EXPECT_EQ(layout.background, 0u);
  const struct {
    char c;
    int x, y, width;
  } glyphs[] = {{' ', 1, 1, 4}, {'0', 1, 11, 6}, {'1', 9, 11, 6}, {'I', 8 * 9 + 1, 21, 6}, {'v', 8 * 6 + 1, 51, 6}};
  for (const auto& g : glyphs) {
    const GlyphEntry& e = layout.glyphs[g.c - 32];
    EXPECT_EQ(e.x, g.x) << g.c;
    EXPECT_EQ(e.y, g.y) << g.c;
    EXPECT_EQ(e.advanceWidth, g.width) << g.c;
    EXPECT_EQ(e.height, 9) << g.c;
    EXPECT_FLOAT_EQ(e.u, g.x / 128.0f);
    EXPECT_FLOAT_EQ(e.v, g.y / 80.0f);
  }

  // Keying: the three marker colours become 0x00F0F0F0, the rest stays.
  EXPECT_EQ(KeyBitmapFontMarkers(p.view, layout), 0x00F0F0F0u);
  EXPECT_EQ(p.At(8, 0), 0x00F0F0F0u);   // a cell line
  EXPECT_EQ(p.At(0, 0), 0x00F0F0F0u);   // background
  EXPECT_EQ(p.At(5, 1), 0x00F0F0F0u);   // the space's glyph-end pixel
  EXPECT_EQ(p.At(2, 12), 0xFFFFFFFFu);  // ink of '0'
}

TEST(BitmapFontCells, SixteenBitPicturesKeepTheirAlphaBit) {
  // 16-bit pixels: cell lines 0x001F, background 0x0000, glyph end 0x7C00, ink 0x7FFF.
  const int w = 16, h = 8;
  std::vector<uint8_t> bytes(size_t(w) * h * 2, 0);
  auto put = [&](int x, int y, uint16_t v) {
    bytes[(size_t(y) * w + x) * 2] = uint8_t(v);
    bytes[(size_t(y) * w + x) * 2 + 1] = uint8_t(v >> 8);
  };
  auto get = [&](int x, int y) { return uint16_t(bytes[(size_t(y) * w + x) * 2] | bytes[(size_t(y) * w + x) * 2 + 1] << 8); };
  for (int y = 0; y < h; ++y) put(4, y, 0x001F), put(8, y, 0x001F), put(12, y, 0x001F);
  for (int x = 0; x < w; ++x) put(x, 4, 0x001F);
  put(2, 1, 0x7C00);
  put(1, 2, 0x7FFF);
  put(w - 2, h - 2, 0x001F);
  put(w - 3, h - 2, 0x0000);
  put(w - 4, h - 2, 0x7C00);
  FontPixels view{bytes.data(), w, h, w * 2, 2, true};
  BitmapFontLayout layout;
  std::string error;
  ASSERT_EQ(ReadBitmapFontCells(view, &layout, &error), 0) << error;
  EXPECT_EQ(layout.cellWidth, 4);
  EXPECT_EQ(layout.cellHeight, 4);
  EXPECT_EQ(layout.lastChar, 32 + 8);
  EXPECT_EQ(layout.glyphs[0].advanceWidth, 1);
  EXPECT_EQ(KeyBitmapFontMarkers(view, layout), 0x0000u);
  EXPECT_EQ(get(4, 0), 0x0000);
  EXPECT_EQ(get(2, 1), 0x0000);
  EXPECT_EQ(get(1, 2), 0xFFFF);  // ink gains the alpha bit
}

TEST(BitmapFontCells, BrokenPicturesAreRefused) {
  BitmapFontSheet noLines;
  noLines.writeSeparators = false;
  BitmapFontSheet tiny;
  tiny.cellWidth = 4;
  tiny.cellHeight = 4;
  tiny.columns = 32;
  tiny.rows = 16;  // 512 cells
  ArgbPicture onlyColumns = PaintBitmapFont();
  for (uint32_t x = 0; x < onlyColumns.width; ++x)
    for (uint32_t y = 10; y < onlyColumns.height; y += 10) onlyColumns.At(x, y) = 0xFF000000;
  onlyColumns.At(onlyColumns.width - 2, onlyColumns.height - 2) = 0xFF0000FF;
  const struct {
    const char* name;
    ArgbPicture picture;
    const char* error;
  } cases[] = {
      {"3 x 2", ArgbPicture(3, 2), "too small"},
      {"4 x 1", ArgbPicture(4, 1), "too small"},
      {"no cell lines", PaintBitmapFont(noLines), "first row"},
      {"no rows", onlyColumns, "first column"},
      {"512 cells", PaintBitmapFont(tiny), "more glyph cells"},
  };
  for (const auto& c : cases) {
    Pixels32 p(c.picture);
    BitmapFontLayout layout;
    std::string error;
    EXPECT_EQ(ReadBitmapFontCells(p.view, &layout, &error), -1) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BitmapFontCells, CellsOnThePictureEdgeStayInside) {
  // Cell width and height 1: the last column's and row's cells start on the edge.
  ArgbPicture p(8, 4, 0xFF00FF00);
  p.At(6, 2) = 0xFF00FF00;  // cell end: the same green as every pixel
  p.At(5, 2) = 0xFF000000;
  p.At(4, 2) = 0xFFFF0000;
  Pixels32 px(p);
  BitmapFontLayout layout;
  std::string error;
  ASSERT_EQ(ReadBitmapFontCells(px.view, &layout, &error), 0) << error;
  EXPECT_EQ(layout.cellWidth, 1);
  EXPECT_EQ(layout.cellHeight, 1);
  EXPECT_EQ(layout.lastChar, 32 + 32);
  EXPECT_EQ(layout.glyphs[7].advanceWidth, 0);   // x = 8
  EXPECT_EQ(layout.glyphs[31].advanceWidth, 0);  // y = 4
  EXPECT_EQ(layout.glyphs[0].advanceWidth, 1);   // no glyph end in reach: the cell's width
}

TEST(BitmapFont, LoadsIntoAnAtlasWithTheMarkersKeyedOut) {
  FontFixture fx;
  fx.PutBitmapFont("FTTEST.BMP");
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFont(&font, "FTTEST.BMP", 0), 0) << EngineCore::LastErrorText();
  EXPECT_EQ(font->Mode(), Font::kModeQuads);
  EXPECT_EQ(font->Key(), "FTTEST");
  EXPECT_EQ(font->FaceName(), "FTTEST");
  EXPECT_EQ(font->CellWidth(), 8);
  EXPECT_EQ(font->CellHeight(), 10);
  EXPECT_EQ(font->LastChar(), 160);
  EXPECT_EQ(font->TextureWidth(), 128);
  EXPECT_EQ(font->TextureHeight(), 128);  // 80 rounded up
  EXPECT_EQ(font->Picture(), nullptr);    // let go once copied
  EXPECT_EQ(font->BlendB(), 64u);         // not keyed: no alpha test
  EXPECT_EQ(font->Advance('0', 0), 6);
  EXPECT_EQ(font->Advance(' ', 0), 4);
  EXPECT_EQ(font->Advance(159, 0), 4);
  EXPECT_EQ(font->Advance(160, 0), 0);
  int w = 0, h = 0;
  font->GetTextExtent("Ins: 12.50", &w, &h, 0);
  EXPECT_EQ(w, 6 * 9 + 4);
  EXPECT_EQ(h, 8);

  Texture& atlas = font->Atlas()->bitmap;
  EXPECT_EQ(atlas.Format(), Texture::kFormatArgb);  // a 32-bit display
  EXPECT_EQ(Pixel(atlas, 8, 0), 0u);     // cell line
  EXPECT_EQ(Pixel(atlas, 5, 1), 0u);     // glyph end
  EXPECT_EQ(Pixel(atlas, 0, 100), 0u);   // below the picture
  EXPECT_EQ(Pixel(atlas, 2, 12), 0xFFFFFFFFu);  // ink of '0'

  // Quads are the cell less its line, stepping by the glyph's run.
  fx.gfx.Log().Clear();
  ASSERT_EQ(font->DrawText("01", 10, 20, nullptr, 0), 0);
  EXPECT_EQ(fx.Draws(), (std::vector<std::string>{"DrawPrimitive(4, 0, 4)"}));
  void* bytes = nullptr;
  gpu::Device* d = fx.gfx.device.Device();
  ASSERT_EQ(d->LockVertexBuffer(font->Buffer().buffer, 0, 12 * 28, gpu::kLockReadOnly, &bytes), gpu::kOk);
  float v[12 * 7];
  std::memcpy(v, bytes, sizeof(v));
  d->UnlockVertexBuffer(font->Buffer().buffer);
  EXPECT_EQ(v[2 * 7], 17.0f);      // 10 + 7
  EXPECT_EQ(v[2 * 7 + 1], 29.0f);  // 20 + 9
  EXPECT_EQ(v[6 * 7], 16.0f);      // the second glyph at 10 + 6
  EXPECT_FLOAT_EQ(v[5], 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(v[6], 11.0f / 128.0f);
}

TEST(BitmapFont, SixteenBitDisplaysUseTheAlphaBitFormat) {
  gpu::RecordingAdapter adapter = gpu::DefaultRecordingAdapter();
  adapter.currentMode.format = gpu::Format::kR5G6B5;
  FontFixture fx({adapter});
  ASSERT_EQ(fx.gfx.Create(640, 480, 6), 0);
  fx.PutBitmapFont("FT16.BMP");
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFontEx("FT16.BMP", 0, 0, 0, 0, Font::kLoadKeyed, &font), 0) << EngineCore::LastErrorText();
  Texture& atlas = font->Atlas()->bitmap;
  EXPECT_EQ(atlas.Format(), Texture::kFormat1555);
  EXPECT_EQ(font->BlendB(), 192u);  // keyed: the alpha test stays
  EXPECT_EQ(LockedPixel(atlas, 0, 8, 0), 0u);
  EXPECT_EQ(LockedPixel(atlas, 0, 2, 12), 0xFFFFu);
}

TEST(BitmapFont, SmallTextureDevicesBlitGlyphs) {
  FontFixture fx;
  // Textures of at most 256 pixels (the back buffer and depth surface already made).
  gpu::Caps& caps = fx.gfx.system->Adapter(0).caps;
  caps.maxTextureWidth = caps.maxTextureHeight = 256;
  fx.PutBitmapFont("FTBLIT.BMP");
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFontEx("FTBLIT.BMP", 0, 0, 0, 0, Font::kLoadKeyed, &font), 0)
      << EngineCore::LastErrorText();
  EXPECT_EQ(font->Mode(), Font::kModeBlit);
  ASSERT_NE(font->Picture(), nullptr);
  EXPECT_EQ(font->Atlas(), nullptr);

  // Into a 64 x 32 texture filled with grey: the glyph's ink lands, keyed pixels do not.
  Texture target;
  ASSERT_EQ(target.Init(64, 32, Texture::kFormatRgb, 1, Texture::kImageSurface), 0);
  target.FillRect(0, 0, 64, 32, 0x404040);
  View view("target");
  view.SetRenderTarget(&target, 64, 32);
  ASSERT_EQ(font->DrawText("1", 3, 4, &view, 0), 0);
  // '1' has ink in its second column of its second row: cell (9, 11) + (2, 1) - (9, 11).
  EXPECT_EQ(Pixel(target, 3 + 2, 4 + 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel(target, 3, 4) & 0xFFFFFF, 0x404040u);  // keyed background left alone
  target.Free();
}

TEST(BitmapFont, ReaderErrorsFailTheLoad) {
  FontFixture fx;
  BitmapFontSheet noLines;
  noLines.writeSeparators = false;
  fx.PutBitmapFont("BROKEN.BMP", noLines);
  Font* font = nullptr;
  EXPECT_EQ(EngineCore::LoadFont(&font, "BROKEN.BMP", 0), -1);
  EXPECT_EQ(font, nullptr);
  EXPECT_NE(std::string(EngineCore::LastErrorText()).find("BROKEN.BMP"), std::string::npos);
  EXPECT_NE(std::string(EngineCore::LastErrorText()).find("first row"), std::string::npos);
  EXPECT_EQ(EngineCore::FontCount(), 0);
}

TEST(BitmapFont, TheDemoFrameRateFontLoadsFromItsArchive) {
  FontFixture fx;
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, (std::string(VORTREK_DEMO_DIR) + "/FONT.MAS").c_str()), 0);
  Font* font = nullptr;
  ASSERT_EQ(EngineCore::LoadFontEx("FTFRAMERATE.BMP", 0, 0, 0, 0, 0, &font), 0) << EngineCore::LastErrorText();
  EngineCore::CloseMasFile(archive);
  EXPECT_EQ(font->Key(), "FTFRAMERATE");
  EXPECT_EQ(font->CellWidth(), 8);
  EXPECT_EQ(font->CellHeight(), 10);
  EXPECT_EQ(font->LastChar(), 160);
  // Every character of the read-out has a glyph of its own width; others are blanks.
  for (char c : std::string("Ins: Ovr0123456789.")) {
    EXPECT_EQ(font->Advance(static_cast<unsigned char>(c), 0), BitmapFontAdvance(c)) << c;
  }
  EXPECT_EQ(font->Advance('O', 0), 6);
  EXPECT_EQ(font->Advance('Q', 0), 4);
}
