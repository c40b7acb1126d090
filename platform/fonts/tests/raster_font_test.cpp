// The font layer over FreeType and fontconfig: face names to free families, files by
// weight and slant, and glyphs measured and drawn the way the engine's atlas reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/fonts/raster_font.h"

namespace {

// A surface in memory for the drawing tests, with tightly packed rows of 4 bytes per pixel. Every
// byte starts at `fill`, so pixels that drawing never reached can be recognised.
struct Canvas {
  int width, height;
  std::vector<uint8_t> bytes;
  Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), bytes(size_t(w) * h * 4, fill) {}
  // The surface points into `bytes`, so it is valid only while the canvas lives and its vector is
  // not resized.
  fonts::Surface32 Surface() { return {bytes.data(), width, height, width * 4}; }
  // Puts the blue, green, red byte order back into 0x00RRGGBB, the form DrawOpaque takes, and
  // leaves out the fourth byte. The coordinates are not checked.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Looks at the first byte of each pixel, blue. On a black canvas with white text, any value
  // above 0 is therefore ink.
  int CountBlueAbove(int threshold) const {
    int n = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) n += bytes[i] > threshold;
    return n;
  }
};

// Opens the face for most of the tests. A failure is reported here with the reason but does not
// stop the test, so callers that go on to use the font assert that it is not null.
std::unique_ptr<fonts::RasterFont> Arial(int pixels, int weight = 400, bool underline = false) {
  fonts::FaceRequest r;
  r.face = "ARIAL";
  r.pixelHeight = pixels;
  r.weight = weight;
  r.underline = underline;
  std::string error;
  auto font = fonts::RasterFont::Open(r, &error);
  EXPECT_NE(font, nullptr) << error;
  return font;
}

}  // namespace

// Covers mixed case, the serif and fixed-pitch groups, and the fallback for unknown, empty and
// null names.
TEST(FontFaces, FaceNamesMapToFreeFamilies) {
  const struct {
    const char* face;
    const char* family;
  } cases[] = {
      {"ARIAL", "DejaVu Sans"},           {"Tahoma", "DejaVu Sans"},
      {"verdana", "DejaVu Sans"},         {"NoSuchFace", "DejaVu Sans"},
      {"", "DejaVu Sans"},                {"Times New Roman", "DejaVu Serif"},
      {"COURIER NEW", "DejaVu Sans Mono"}, {"Lucida Console", "DejaVu Sans Mono"},
  };
  for (const auto& c : cases) EXPECT_STREQ(fonts::FamilyForFace(c.face), c.family) << c.face;
  EXPECT_STREQ(fonts::FamilyForFace(nullptr), "DejaVu Sans");
}

// Needs the DejaVu fonts installed where fontconfig finds them, since it compares parts of their
// file names.
TEST(FontFaces, WeightAndSlantPickTheFace) {
  const std::string regular = fonts::FindFaceFile("DejaVu Sans", false, false);
  const std::string bold = fonts::FindFaceFile("DejaVu Sans", true, false);
  const std::string oblique = fonts::FindFaceFile("DejaVu Sans", false, true);
  ASSERT_FALSE(regular.empty());
  EXPECT_NE(regular.find("DejaVuSans.ttf"), std::string::npos) << regular;
  EXPECT_NE(bold.find("DejaVuSans-Bold"), std::string::npos) << bold;
  EXPECT_NE(oblique.find("Oblique"), std::string::npos) << oblique;
}

// Tests both sides of kBoldWeight: 699 must stay regular and 700 must already be bold.
TEST(RasterFont, BoldWeightsOpenTheBoldFace) {
  EXPECT_EQ(Arial(19, 699)->File().find("Bold"), std::string::npos);
  EXPECT_NE(Arial(19, 700)->File().find("Bold"), std::string::npos);
  EXPECT_NE(Arial(19, 800)->File().find("Bold"), std::string::npos);
}

TEST(RasterFont, ExtentsAndWidthsAddUp) {
  auto font = Arial(19);
  ASSERT_NE(font, nullptr);
  EXPECT_GE(font->LineHeight(), 19);
  // The printable ASCII range, space to tilde.
  for (uint32_t c = 32; c <= 126; ++c) {
    fonts::CharExtent e;
    fonts::AbcWidths abc;
    ASSERT_TRUE(font->Extent(c, &e));
    ASSERT_TRUE(font->Abc(c, &abc));
    EXPECT_EQ(e.height, font->LineHeight()) << c;
    // Extent loads the glyph without rendering and Abc renders it, so this also checks that both
    // ways report the same advance.
    EXPECT_EQ(abc.a + abc.b + abc.c, e.width) << "character " << c;
  }
  fonts::AbcWidths space;
  fonts::CharExtent spaceExtent;
  font->Abc(' ', &space);
  font->Extent(' ', &spaceExtent);
  // A space has no ink, so B is 0 and C alone must carry the advance.
  EXPECT_EQ(space.b, 0);
  EXPECT_EQ(space.c, spaceExtent.width);
  fonts::CharExtent w, i;
  font->Extent('W', &w);
  font->Extent('i', &i);
  EXPECT_GT(w.width, i.width);
}

TEST(RasterFont, DrawingFillsTheCellAndBlendsTheGlyph) {
  auto font = Arial(19);
  ASSERT_NE(font, nullptr);
  // The 0x55 fill differs from both the text and the background colour, so a write outside the
  // cell shows up.
  Canvas canvas(64, 32, 0x55);
  font->DrawOpaque('H', 2, 1, 0xFFFFFF, 0x102030, canvas.Surface());
  fonts::CharExtent e;
  font->Extent('H', &e);
  // The cell's corners are background, the canvas outside the cell untouched, and the
  // glyph's blue runs from the background's 0x30 up to full coverage.
  EXPECT_EQ(canvas.Rgb(2, 1), 0x102030u);
  // The last pixel inside the cell; the checks below look one column to the left and one row under
  // it, where nothing may have changed.
  EXPECT_EQ(canvas.Rgb(2 + e.width - 1, 1 + e.height - 1), 0x102030u);
  EXPECT_EQ(canvas.Rgb(1, 1), 0x555555u);
  EXPECT_EQ(canvas.Rgb(2, 1 + e.height), 0x555555u);
  EXPECT_GT(canvas.CountBlueAbove(0xF0), 10);

  // Text without blue leaves the blue byte at the background's value everywhere it drew.
  Canvas yellow(64, 32);
  // Yellow has a blue byte of 0, as has the background, so any blue would mean that channels were
  // swapped or mixed.
  font->DrawOpaque('H', 0, 0, 0xFFFF00, 0x000000, yellow.Surface());
  EXPECT_EQ(yellow.CountBlueAbove(0), 0);
}

// The cell of a 40-pixel bold W is far larger than the 8 by 8 canvas, and the positions put it
// over every edge and wholly outside. The loop makes no comparison: it passes when no draw crashes
// or trips a memory checker.
TEST(RasterFont, DrawingIsClippedToTheSurface) {
  auto font = Arial(40, 800, true);
  ASSERT_NE(font, nullptr);
  Canvas canvas(8, 8);
  for (int x : {-30, -3, 0, 5, 7, 100})
    for (int y : {-30, -3, 0, 5, 7, 100}) font->DrawOpaque('W', x, y, 0xFFFFFF, 0, canvas.Surface());
  // The part of a glyph that falls inside is drawn.
  Canvas corner(8, 8);
  // Puts the baseline at row 6 of 8, so the lower part of the letter falls on the canvas.
  font->DrawOpaque('W', -2, -font->Ascent() + 6, 0xFFFFFF, 0, corner.Surface());
  EXPECT_GT(corner.CountBlueAbove(0), 0);
}

// Uses a space, so every pixel counted comes from the lines.
TEST(RasterFont, UnderlineAndStrikeOutDrawLinesAcrossTheCell) {
  const auto count = [](bool underline, bool strike) {
    fonts::FaceRequest r;
    r.face = "ARIAL";
    r.pixelHeight = 24;
    r.underline = underline;
    r.strikeOut = strike;
    auto font = fonts::RasterFont::Open(r);
    Canvas canvas(64, 40);
    font->DrawOpaque(' ', 0, 0, 0xFFFFFF, 0, canvas.Surface());
    return canvas.CountBlueAbove(0);
  };
  EXPECT_EQ(count(false, false), 0);  // a space has no ink of its own
  const int underline = count(true, false);
  const int strike = count(false, true);
  EXPECT_GT(underline, 0);
  EXPECT_GT(strike, 0);
  // The sum holds only if the two lines share no row; an overlap would count once and make the
  // total smaller.
  EXPECT_EQ(count(true, true), underline + strike);
}

// Takes two ways to fail: a size of 0, refused before the file is read, and a path that cannot be
// opened.
TEST(RasterFont, BadRequestsAreRefused) {
  fonts::FaceRequest r;
  r.face = "ARIAL";
  r.pixelHeight = 0;
  std::string error;
  EXPECT_EQ(fonts::RasterFont::Open(r, &error), nullptr);
  EXPECT_FALSE(error.empty());
  r.pixelHeight = 12;
  EXPECT_EQ(fonts::RasterFont::OpenFile("/nonexistent/font.ttf", r, &error), nullptr);
  // The second failure must replace the first message in the same string.
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}
