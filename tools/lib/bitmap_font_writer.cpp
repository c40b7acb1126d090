// The demo's pixel font and the marker layout of bitmap-font pictures.
#include "tools/lib/bitmap_font_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fonts/raster_font.h"

namespace {

// Paints font pictures as grids of equal cells, from the five by seven patterns below or from a
// rasterised face, and draws rasterised text into an existing picture. PaintBitmapFont lays out
// the separators, glyphs, glyph-end pixels and corner markers. PaintRasterBitmapFont has it paint
// a sheet with invisible glyphs, then moves the glyph-end pixels, copies the rasterised characters
// in and restores the markers. DrawRasterText uses no grid and blends a line of text over what the
// picture holds. Both raster functions read their characters as code page 850 and look them up by
// Unicode value.
struct PixelGlyph {
  char code;
  const char* rows[7];  // '#' is ink, five columns each
};

// Serves both kinds of sheet: word sheets fall back to it for the digits and for F, I, O, P and S,
// which kWordGlyphs leaves out. The lower-case patterns are reached only without `words`, as word
// sheets turn letters into capitals first.
constexpr PixelGlyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
};

// The rest of the capitals and every other printable character, for the fonts that carry
// whole words (the display's and the cockpit's); lower-case letters draw as capitals.
constexpr PixelGlyph kWordGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}},
    {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'"', {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
    {'`', {".#...", "..#..", "...#.", ".....", ".....", ".....", "....."}},
    {'{', {"...##", "..#..", "..#..", ".#...", "..#..", "..#..", "...##"}},
    {'}', {"##...", "..#..", "..#..", "...#.", "..#..", "..#..", "##..."}},
    {'\\', {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}},
};

// Null when the table has no such character; callers take that as a blank.
const PixelGlyph* FindIn(const PixelGlyph* table, size_t count, char c) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].code == c) return &table[i];
  }
  return nullptr;
}

// With `words`, 's' becomes 'S', is missing from kWordGlyphs and is found in kGlyphs. Without it,
// 's' finds its own small pattern and 'a' finds nothing.
const PixelGlyph* FindGlyph(char c, bool words) {
  if (words) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (const PixelGlyph* g = FindIn(kWordGlyphs, sizeof(kWordGlyphs) / sizeof(kWordGlyphs[0]), c)) return g;
  }
  return FindIn(kGlyphs, sizeof(kGlyphs) / sizeof(kGlyphs[0]), c);
}

}  // namespace

// Five columns of ink and one of space make 6; a character without a pattern, the space among
// them, advances by 4. Both are in unscaled pixels.
int BitmapFontAdvance(char c, bool words) { return FindGlyph(c, words) != nullptr ? 6 : 4; }

// A cell is 8 by 10 pattern pixels, enough for the separator, the glyph-end row and column and the
// glyph. Scales 1 and 2 give cells of 8 by 20; a scaleY of zero or less follows `scale`.
BitmapFontSheet WordFontSheet(int scale, int scaleY) {
  BitmapFontSheet sheet;
  sheet.words = true;
  sheet.scale = scale;
  sheet.scaleY = scaleY;
  sheet.cellWidth = 8 * scale;
  sheet.cellHeight = 10 * (scaleY > 0 ? scaleY : scale);
  return sheet;
}

ArgbPicture PaintBitmapFont(const BitmapFontSheet& sheet) {
  const uint32_t width = static_cast<uint32_t>(sheet.cellWidth * sheet.columns);
  const uint32_t height = static_cast<uint32_t>(sheet.cellHeight * sheet.rows);
  ArgbPicture picture(width, height, sheet.background);
  if (sheet.writeSeparators) {
    // Starts at the second cell, so the picture's first column and, below, its first row stay
    // background.
    for (uint32_t x = static_cast<uint32_t>(sheet.cellWidth); x < width; x += static_cast<uint32_t>(sheet.cellWidth))
      for (uint32_t y = 0; y < height; ++y) picture.At(x, y) = sheet.cellEnd;
    for (uint32_t y = static_cast<uint32_t>(sheet.cellHeight); y < height; y += static_cast<uint32_t>(sheet.cellHeight))
      for (uint32_t x = 0; x < width; ++x) picture.At(x, y) = sheet.cellEnd;
  }
  for (int i = 0; i < sheet.columns * sheet.rows; ++i) {
    // Cells run row by row from the space character: cell 33 holds code 65, 'A'.
    const int code = 32 + i;
    // One pixel in from the cell's corner, past the separator line; the row y0 itself is kept for
    // the glyph-end pixel.
    const uint32_t x0 = static_cast<uint32_t>((i % sheet.columns) * sheet.cellWidth + 1);
    const uint32_t y0 = static_cast<uint32_t>((i / sheet.columns) * sheet.cellHeight + 1);
    // From 127 on there are no patterns: '\0' leaves the cell blank but still gives it the blank's
    // advance.
    const char c = code < 127 ? static_cast<char>(code) : '\0';
    const int scale = sheet.scale > 1 ? sheet.scale : 1;
    const int scaleY = sheet.scaleY > 0 ? sheet.scaleY : scale;
    const int advance = BitmapFontAdvance(c, sheet.words) * scale;
    if (const PixelGlyph* g = c != '\0' ? FindGlyph(c, sheet.words) : nullptr) {
      const uint32_t kx = static_cast<uint32_t>(scale), ky = static_cast<uint32_t>(scaleY);
      // Each pattern pixel becomes a block of kx by ky: with ky 2, rows 0 and 1 read pattern row 0
      // and row 13 reads row 6. The bounds stop at the picture's edge, not the cell's, so the cell
      // must be large enough for the scaled glyph.
      for (uint32_t r = 0; r < 7 * ky && y0 + 1 + r < height; ++r)
        for (uint32_t col = 0; col < 5 * kx && x0 + col < width; ++col)
          if (g->rows[r / ky][col / kx] == '#') picture.At(x0 + col, y0 + 1 + r) = sheet.glyphColour;
    }
    // This pixel marks where the character's advance ends. In a cell 8 wide at scale 1 the advance
    // 6 is below 7, so the pixel falls on the cell's last column; an advance that does not fit
    // leaves no mark.
    if (advance < sheet.cellWidth - 1 && x0 + static_cast<uint32_t>(advance) < width)
      picture.At(x0 + static_cast<uint32_t>(advance), y0) = sheet.glyphEnd;
  }
  // The size check keeps the unsigned subtractions from wrapping. The markers come last because
  // they lie inside the last cell and must not be painted over.
  if (sheet.writeMarkers && width >= 4 && height >= 2) {
    picture.At(width - 2, height - 2) = sheet.cellEnd;
    picture.At(width - 3, height - 2) = sheet.background;
    picture.At(width - 4, height - 2) = sheet.glyphEnd;
  }
  return picture;
}

namespace {

// Code page 850, bytes 128 to 255.
constexpr uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Codes below 128 are the same in both sets. 128 reads entry 0, U+00C7, and 255 reads entry 127,
// U+00A0.
uint32_t Cp850ToUnicode(uint8_t code) { return code < 128 ? code : kCp850High[code - 128]; }

// Works in two passes over the characters, one to measure and one to draw, as every cell must fit
// the widest. The result is an empty picture when no font can be opened.
ArgbPicture PaintRasterBitmapFont(int pixelHeight) {
  fonts::FaceRequest request;
  request.face = "ARIAL";  // any sans-serif face name: DejaVu Sans
  request.pixelHeight = pixelHeight;
  std::unique_ptr<fonts::RasterFont> font = fonts::RasterFont::Open(request);
  if (font == nullptr) return ArgbPicture();
  // Codes 32 to 255: everything after the control characters.
  constexpr int kFirst = 32, kCount = 224;
  fonts::CharExtent space;
  font->Extent(' ', &space);
  // Each character's advance; the widest sets the cell (plus the separator column and room
  // for the glyph-end pixel).
  int advances[kCount] = {};
  // Starts at 1 so that neither the cell nor the drawing buffer can come out with no width.
  int widest = 1;
  for (int i = 0; i < kCount; ++i) {
    fonts::CharExtent extent;
    const bool known = font->Extent(Cp850ToUnicode(static_cast<uint8_t>(kFirst + i)), &extent);
    // A character the font lacks, or one without width, takes the space's advance, so its cell
    // still gets a glyph-end pixel.
    advances[i] = known && extent.width > 0 ? extent.width : space.width;
    if (advances[i] > widest) widest = advances[i];
  }
  const int lineHeight = font->LineHeight();
  BitmapFontSheet sheet;
  // With a widest advance of 12 the cell is 14 wide: column 0 for the separator, 1 to 12 for the
  // glyph, and 13 at the latest for the glyph-end pixel.
  sheet.cellWidth = widest + 2;
  sheet.cellHeight = lineHeight + 2;  // the glyph-end row, the glyph, the cell line
  // The column count must divide 224 evenly, as 16 does with 14 rows; a remainder would leave the
  // last characters without cells, and the loops below would write past the picture.
  sheet.rows = kCount / sheet.columns;
  ArgbPicture picture = PaintBitmapFont([&] {
    BitmapFontSheet blank = sheet;
    blank.words = false;
    blank.glyphColour = blank.background;  // cells, markers and no pixel glyphs
    return blank;
  }());
  // One buffer of four bytes a pixel, used again for each character.
  std::vector<uint8_t> cell(static_cast<size_t>(widest) * static_cast<size_t>(lineHeight) * 4);
  for (int i = 0; i < kCount; ++i) {
    const int x0 = (i % sheet.columns) * sheet.cellWidth + 1;
    const int y0 = (i / sheet.columns) * sheet.cellHeight + 1;
    // The glyph-end pixel the blank sheet placed by the pixel font's advance moves to this
    // glyph's own.
    for (int x = x0; x < x0 + sheet.cellWidth - 1; ++x) picture.At(uint32_t(x), uint32_t(y0)) = sheet.background;
    // No advance exceeds `widest`, so the pixel stays within its own cell.
    picture.At(uint32_t(x0 + advances[i]), uint32_t(y0)) = sheet.glyphEnd;
    // Cleared each time so that a narrow glyph does not keep pixels of a wider one before it.
    std::fill(cell.begin(), cell.end(), 0);
    fonts::Surface32 target{cell.data(), widest, lineHeight, widest * 4};
    font->DrawOpaque(Cp850ToUnicode(static_cast<uint8_t>(kFirst + i)), 0, 0, 0xFFFFFF, 0x000000, target);
    for (int y = 0; y < lineHeight; ++y) {
      for (int x = 0; x < widest; ++x) {
        const uint8_t* px = &cell[(static_cast<size_t>(y) * widest + x) * 4];
        // White on black: every channel carries the coverage.
        const uint32_t c = px[0];
        // The extra row leaves the glyph-end row untouched. The whole glyph area is overwritten
        // with opaque grey, black where there is no ink.
        picture.At(uint32_t(x0 + x), uint32_t(y0 + 1 + y)) = 0xFF000000u | (c << 16) | (c << 8) | c;
      }
    }
  }
  // The marker row lies in the last cell (a blank character); the glyphs above covered it.
  const uint32_t w = picture.width, h = picture.height;
  // The same places and colours as in PaintBitmapFont; a change to one must be made in both.
  picture.At(w - 2, h - 2) = sheet.cellEnd;
  picture.At(w - 3, h - 2) = sheet.background;
  picture.At(w - 4, h - 2) = sheet.glyphEnd;
  return picture;
}

// Draws with its top left corner at x, y and returns the text's full width, even where the picture
// cuts it off. Returns 0 when no font can be opened.
int DrawRasterText(ArgbPicture* picture, const char* text, int pixelHeight, int x, int y, uint32_t rgb) {
  fonts::FaceRequest request;
  request.face = "ARIAL";
  request.pixelHeight = pixelHeight;
  std::unique_ptr<fonts::RasterFont> font = fonts::RasterFont::Open(request);
  if (font == nullptr) return 0;
  int width = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    fonts::CharExtent extent;
    // The cast to uint8_t keeps bytes above 127 from becoming negative before the code page
    // lookup.
    font->Extent(Cp850ToUnicode(static_cast<uint8_t>(*c)), &extent);
    width += extent.width;
  }
  // A null picture turns the call into a measurement, useful for placing text before drawing it.
  if (picture == nullptr || width <= 0) return width;
  const int height = font->LineHeight();
  // The whole line is drawn here first, so that clipping and blending are done pixel by pixel in
  // one place below.
  std::vector<uint8_t> line(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  const fonts::Surface32 target{line.data(), width, height, width * 4};
  int pen = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const uint32_t code = Cp850ToUnicode(static_cast<uint8_t>(*c));
    fonts::CharExtent extent;
    font->Extent(code, &extent);
    font->DrawOpaque(code, pen, 0, 0xFFFFFF, 0x000000, target);
    // Advances by the same widths that were summed above, so the pen ends exactly at the buffer's
    // width.
    pen += extent.width;
  }
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const int px = x + col, py = y + row;
      // Any position is allowed: x of -3 simply loses the first three columns.
      if (px < 0 || py < 0 || px >= static_cast<int>(picture->width) || py >= static_cast<int>(picture->height)) continue;
      // Drawn white on black, so the first byte of a pixel is its coverage, 0 to 255.
      const uint32_t cover = line[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 4];
      if (cover == 0) continue;
      uint32_t& out = picture->At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
      // The picture's own alpha is kept; only the three colour channels are mixed.
      uint32_t mixed = out & 0xFF000000u;
      for (const int shift : {16, 8, 0}) {
        const uint32_t under = (out >> shift) & 0xFFu, over = (rgb >> shift) & 0xFFu;
        // The weights add up to 255, so a channel cannot overflow into the next. With 100 below,
        // 200 above and coverage 128 the result is 38300 / 255 = 150; coverage 255 gives exactly
        // the text's colour.
        mixed |= ((under * (255 - cover) + over * cover) / 255) << shift;
      }
      out = mixed;
    }
  }
  return width;
}
