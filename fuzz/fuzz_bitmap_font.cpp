// Fuzzes the bitmap-font cell reader: a picture of any size and pixels is either refused
// with a reason or read into cells that lie inside it, and keying its markers stays inside.
// Input: width - 1, height - 1, a flags byte (bit 0: 16-bit pixels, bit 1: an alpha bit),
// then the pixels, rows top first (missing bytes read as 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/font/bitmap_font_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = data[0] + 1;
  const int height = data[1] + 1;
  const bool sixteen = (data[2] & 1) != 0;
  const int bytes = sixteen ? 2 : 4;
  // A pitch wider than a row, as locked surfaces have.
  const int pitch = width * bytes + 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height, 0);
  const size_t given = size - 3;
  for (int y = 0; y < height; ++y) {
    const size_t from = static_cast<size_t>(y) * width * bytes;
    if (from >= given) break;
    const size_t n = std::min(given - from, static_cast<size_t>(width) * bytes);
    std::memcpy(pixels.data() + static_cast<size_t>(y) * pitch, data + 3 + from, n);
  }
  FontPixels view{pixels.data(), width, height, pitch, bytes, (data[2] & 2) != 0};
  BitmapFontLayout layout;
  std::string error;
  if (ReadBitmapFontCells(view, &layout, &error) != 0) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const long cells = static_cast<long>(layout.columns) * layout.rows;
  if (layout.cellWidth < 1 || layout.cellHeight < 1 || cells < 1 || cells > Font::kGlyphSlots ||
      layout.lastChar != Font::kFirstChar + cells) {
    __builtin_trap();
  }
  for (long i = 0; i < cells; ++i) {
    const GlyphEntry& g = layout.glyphs[i];
    if (g.advanceWidth < 0 || g.advanceWidth > layout.cellWidth) __builtin_trap();
    if (g.advanceWidth > 0 && (g.x + g.advanceWidth > width || g.y >= height)) __builtin_trap();
    if (g.x + layout.cellWidth - 1 > width || g.y + layout.cellHeight - 1 > height) __builtin_trap();
  }
  KeyBitmapFontMarkers(view, layout);
  return 0;
}
