// The cell layout of a bitmap-font picture. The picture carries its own markers: on the
// second row from the bottom, the pixel one left of the right edge is the cell-end colour,
// the one left of it the background and the next one the glyph-end colour. Cell
// boundaries are drawn in the cell-end colour (the first one on row 1 gives the cell
// width, the first one in column 1 the cell height); a glyph's width is the run of its
// first row up to a glyph-end pixel. Cells hold the characters from 32 on, row by row.
#pragma once

#include <cstdint>
#include <string>

#include "engine/gfx/font/font.h"

// A picture's pixels as the reader sees them: 16-bit or 32-bit little-endian pixels.
struct FontPixels {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;           // bytes from one row to the next
  int bytesPerPixel = 0;   // 2 or 4
  bool oneBitAlpha = false;  // 16-bit pixels with an alpha bit (engine format 5)
};

struct BitmapFontLayout {
  uint32_t cellEnd = 0;
  uint32_t background = 0;
  uint32_t glyphEnd = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int columns = 0;
  int rows = 0;
  int lastChar = 0;  // characters 32 to below this are drawn
  GlyphEntry glyphs[Font::kGlyphSlots];
};

// Reads the markers and the cells. 0, or -1 with the reason in `error` for a picture too
// small for its marker row, no cell-end marker on row 1 or in column 1, or more cells than
// the glyph table holds.
int ReadBitmapFontCells(const FontPixels& pixels, BitmapFontLayout* out, std::string* error);

// Makes every pixel of a marker colour transparent: 16-bit pictures take the background
// value without its alpha bit (other pixels gain the alpha bit when the format has one),
// 32-bit pictures take 0x00F0F0F0. Returns the colour key the pixels now match.
uint32_t KeyBitmapFontMarkers(const FontPixels& pixels, const BitmapFontLayout& layout);
