// Bitmap-font pictures for the demo installation and the tests: glyph cells in rows from
// character 32 on, separated by lines of the cell-end colour, each glyph followed on its
// first row by a glyph-end pixel, and the three marker colours on the second row from the
// bottom. The glyphs come from a small 5 x 7 pixel font of our own (digits, the punctuation
// of numbers and a few letters; with `words` every printable character of 32..126, lower
// case drawn as capitals); other cells are blank glyphs.
#pragma once

#include <cstdint>

#include "tools/lib/image_writer.h"

struct BitmapFontSheet {
  int cellWidth = 8;   // including the separator column
  int cellHeight = 10; // including the separator row
  int columns = 16;
  int rows = 8;
  uint32_t glyphColour = 0xFFFFFFFF;
  uint32_t background = 0xFF000000;
  uint32_t cellEnd = 0xFF0000FF;   // blue
  uint32_t glyphEnd = 0xFFFF0000;  // red
  bool writeMarkers = true;        // tests: leave the marker row out
  bool writeSeparators = true;     // tests: leave the cell lines out
  bool words = false;              // every printable character (lower case as capitals)
  int scale = 1;                   // each glyph pixel drawn scale x scale (cells sized to fit)
  int scaleY = 0;                  // when above 0, each glyph pixel drawn scale x scaleY
};

// The advance a glyph of the pixel font gets in the picture (its run to the glyph-end
// pixel): 6 for the drawn glyphs, 4 for the space and blank cells, at scale 1. `words`:
// the sheet's flag of that name.
int BitmapFontAdvance(char c, bool words = false);

ArgbPicture PaintBitmapFont(const BitmapFontSheet& sheet = {});

// The sheet of the demo's word fonts (the HUD's four, the cockpit's three): every printable
// character, each glyph pixel drawn `scale` x `scaleY` (scaleY 0: `scale`).
BitmapFontSheet WordFontSheet(int scale, int scaleY = 0);
// A bitmap font of the characters 32 to 255 in code page 850 (the page of the game's texts
// and typed characters), each glyph rasterised by the font layer from DejaVu Sans at an em
// height of `pixelHeight` pixels: white anti-aliased glyphs on black in 16 columns of
// cells, with the cell lines, glyph-end pixels and marker row of the engine's format. A
// character the face lacks gets the space's width. An empty picture when the face cannot
// be opened.
ArgbPicture PaintRasterBitmapFont(int pixelHeight);
// One line of text rasterised as PaintRasterBitmapFont draws its glyphs (DejaVu Sans at
// `pixelHeight`), blended by coverage in `rgb` into `picture` with its line's top left at
// (x, y); pixels outside the picture are left out. Returns the line's width in pixels (0
// when the face cannot be opened); with a null `picture` only measures.
int DrawRasterText(ArgbPicture* picture, const char* text, int pixelHeight, int x, int y, uint32_t rgb);
// The Unicode character of a code page 850 byte (bytes below 128 are ASCII).
uint32_t Cp850ToUnicode(uint8_t code);

// The HUD fonts' scale in FONT.MAS: glyphs 15 x 21 pixels.
inline constexpr int kDemoHudFontScale = 3;
