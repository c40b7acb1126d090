// The demo's pixel font and the marker layout of bitmap-font pictures.
#include "tools/lib/bitmap_font_writer.h"

#include <cstring>

namespace {

struct PixelGlyph {
  char code;
  const char* rows[7];  // '#' is ink, five columns each
};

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

const PixelGlyph* FindGlyph(char c) {
  for (const PixelGlyph& g : kGlyphs) {
    if (g.code == c) return &g;
  }
  return nullptr;
}

}  // namespace

int BitmapFontAdvance(char c) { return FindGlyph(c) != nullptr ? 6 : 4; }

ArgbPicture PaintBitmapFont(const BitmapFontSheet& sheet) {
  const uint32_t width = static_cast<uint32_t>(sheet.cellWidth * sheet.columns);
  const uint32_t height = static_cast<uint32_t>(sheet.cellHeight * sheet.rows);
  ArgbPicture picture(width, height, sheet.background);
  if (sheet.writeSeparators) {
    for (uint32_t x = static_cast<uint32_t>(sheet.cellWidth); x < width; x += static_cast<uint32_t>(sheet.cellWidth))
      for (uint32_t y = 0; y < height; ++y) picture.At(x, y) = sheet.cellEnd;
    for (uint32_t y = static_cast<uint32_t>(sheet.cellHeight); y < height; y += static_cast<uint32_t>(sheet.cellHeight))
      for (uint32_t x = 0; x < width; ++x) picture.At(x, y) = sheet.cellEnd;
  }
  for (int i = 0; i < sheet.columns * sheet.rows; ++i) {
    const int code = 32 + i;
    const uint32_t x0 = static_cast<uint32_t>((i % sheet.columns) * sheet.cellWidth + 1);
    const uint32_t y0 = static_cast<uint32_t>((i / sheet.columns) * sheet.cellHeight + 1);
    const char c = code < 127 ? static_cast<char>(code) : '\0';
    const int advance = BitmapFontAdvance(c);
    if (const PixelGlyph* g = c != '\0' ? FindGlyph(c) : nullptr) {
      for (uint32_t r = 0; r < 7 && y0 + 1 + r < height; ++r)
        for (uint32_t col = 0; col < 5 && x0 + col < width; ++col)
          if (g->rows[r][col] == '#') picture.At(x0 + col, y0 + 1 + r) = sheet.glyphColour;
    }
    if (advance < sheet.cellWidth - 1 && x0 + static_cast<uint32_t>(advance) < width)
      picture.At(x0 + static_cast<uint32_t>(advance), y0) = sheet.glyphEnd;
  }
  if (sheet.writeMarkers && width >= 4 && height >= 2) {
    picture.At(width - 2, height - 2) = sheet.cellEnd;
    picture.At(width - 3, height - 2) = sheet.background;
    picture.At(width - 4, height - 2) = sheet.glyphEnd;
  }
  return picture;
}
