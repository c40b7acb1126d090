// Bitmap-font markers and cells, read from a locked picture with every index checked
// against its size.
#include "engine/gfx/font/bitmap_font_cells.h"

namespace {

// Turns a picture with a drawn grid into a glyph table, then recolours the grid so that it can be
// keyed out. ReadBitmapFontCells takes the three marker colours from the picture itself, measures
// one cell with them and spreads that size over the whole picture. KeyBitmapFontMarkers needs the
// layout it filled and has to run second, because it overwrites the very pixels the colours were
// read from.
constexpr uint32_t kKey32 = 0x00F0F0F0;
constexpr uint16_t kAlphaBit = 0x8000;

// A pitch larger than the row's pixels is accepted, so rows may carry padding; a negative pitch
// fails the last test.
bool Valid(const FontPixels& p) {
  return p.bits != nullptr && p.width > 0 && p.height > 0 && (p.bytesPerPixel == 2 || p.bytesPerPixel == 4) &&
         p.pitch >= p.width * p.bytesPerPixel;
}

uint8_t* At(const FontPixels& p, int x, int y) {
  return p.bits + static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(x) * p.bytesPerPixel;
}

// The pixel's colour as the markers compare it: 16-bit pixels whole, 32-bit pixels by
// their colour bits alone.
uint32_t Read(const FontPixels& p, int x, int y) {
  const uint8_t* q = At(p, x, y);
  if (p.bytesPerPixel == 2) return static_cast<uint32_t>(q[0] | q[1] << 8);
  return (static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16);
}

}  // namespace

int ReadBitmapFontCells(const FontPixels& p, BitmapFontLayout* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return -1;
  };
  *out = BitmapFontLayout{};
  if (!Valid(p)) return fail("unreadable picture");
  // The marker row needs four pixels on the second row from the bottom.
  if (p.width < 4 || p.height < 2) return fail("picture too small for its marker row");
  out->cellEnd = Read(p, p.width - 2, p.height - 2);
  out->background = Read(p, p.width - 3, p.height - 2);
  out->glyphEnd = Read(p, p.width - 4, p.height - 2);

  // The scan starts at 1 so that 0 can stand for "not found"; the return below then also keeps the
  // division by cellWidth from dividing by zero.
  for (int x = 1; x < p.width; ++x) {
    if (Read(p, x, 1) == out->cellEnd) {
      out->cellWidth = x;
      break;
    }
  }
  if (out->cellWidth == 0) return fail("no cell-end marker on the first row");
  for (int y = 1; y < p.height; ++y) {
    if (Read(p, 1, y) == out->cellEnd) {
      out->cellHeight = y;
      break;
    }
  }
  if (out->cellHeight == 0) return fail("no cell-end marker in the first column");

  out->columns = p.width / out->cellWidth;
  out->rows = p.height / out->cellHeight;
  const long cells = static_cast<long>(out->columns) * out->rows;
  // This has to come before the loop, which writes one entry of the fixed glyphs array for each
  // cell.
  if (cells > Font::kGlyphSlots) return fail("more glyph cells than the glyph table holds");
  out->lastChar = Font::kFirstChar + static_cast<int>(cells);

  for (int i = 0; i < cells; ++i) {
    GlyphEntry& g = out->glyphs[i];
    // The 1 steps over the cell's border. With 16 columns and cells of 9 by 12, cell 17 is column
    // 1 of row 1 and starts at x 10, y 13, with height 11.
    g.x = (i % out->columns) * out->cellWidth + 1;
    g.y = (i / out->columns) * out->cellHeight + 1;
    g.height = out->cellHeight - 1;
    g.u = static_cast<float>(g.x) / static_cast<float>(p.width);
    g.v = static_cast<float>(g.y) / static_cast<float>(p.height);
    // The cell of the last column or row may start on the picture's edge: no width then.
    if (g.x >= p.width || g.y >= p.height) continue;
    int run = 0;
    while (run < out->cellWidth && g.x + run < p.width && Read(p, g.x + run, g.y) != out->glyphEnd) ++run;
    g.advanceWidth = run;
  }
  return 0;
}

uint32_t KeyBitmapFontMarkers(const FontPixels& p, const BitmapFontLayout& layout) {
  if (!Valid(p)) return 0;
  if (p.bytesPerPixel == 2) {
    const uint16_t key = static_cast<uint16_t>(layout.background & ~static_cast<uint32_t>(kAlphaBit));
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        uint8_t* q = At(p, x, y);
        uint16_t v = static_cast<uint16_t>(q[0] | q[1] << 8);
        if (v == layout.cellEnd || v == layout.background || v == layout.glyphEnd) {
          v = key;
        } else if (p.oneBitAlpha) {
          // With its alpha bit set, an ordinary pixel can't equal the key, whose alpha bit is
          // clear.
          v = static_cast<uint16_t>(v | kAlphaBit);
        }
        q[0] = static_cast<uint8_t>(v);
        q[1] = static_cast<uint8_t>(v >> 8);
      }
    }
    return key;
  }
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = Read(p, x, y);
      // Read leaves out the fourth byte, so a marker matches whatever that byte holds; the key
      // then sets it to 0.
      if (v == layout.cellEnd || v == layout.background || v == layout.glyphEnd) {
        uint8_t* q = At(p, x, y);
        q[0] = static_cast<uint8_t>(kKey32);
        q[1] = static_cast<uint8_t>(kKey32 >> 8);
        q[2] = static_cast<uint8_t>(kKey32 >> 16);
        q[3] = static_cast<uint8_t>(kKey32 >> 24);
      }
    }
  }
  return kKey32;
}
