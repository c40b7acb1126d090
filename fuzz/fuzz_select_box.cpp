// The select box over arbitrary texts: rows added at either end (with fonts, layouts and
// data), texts word-wrapped, rows sorted, selected and their columns read, scrolled and
// drawn, on a manager whose list font has glyphs of uneven widths (some wider than a
// narrow list, some of no width). Chat lines from other players become rows of these
// lists, so nothing a text holds may hang or overrun the list.
// Input: the list's width, its maximum row count, then commands separated by NUL bytes;
// each command's first byte picks the operation and the rest is its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/toolkit/select_box.h"
#include "fuzz/toolkit_fuzz_world.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

// A word font whose glyph-end pixels are moved to widths from a fixed stream: 0 to 46
// pixels a glyph.
ArgbPicture UnevenFont() {
  BitmapFontSheet sheet = WordFontSheet(1);
  sheet.cellWidth = 48;
  ArgbPicture picture = PaintBitmapFont(sheet);
  uint32_t state = 12345;
  for (int i = 0; i < sheet.columns * sheet.rows; ++i) {
    const uint32_t x0 = uint32_t((i % sheet.columns) * sheet.cellWidth + 1);
    const uint32_t y0 = uint32_t((i / sheet.columns) * sheet.cellHeight + 1);
    for (uint32_t x = x0; x + 1 < x0 + uint32_t(sheet.cellWidth); ++x) {
      if (picture.At(x, y0) == sheet.glyphEnd) picture.At(x, y0) = sheet.background;
    }
    state = state * 1103515245u + 12345u;
    const uint32_t advance = (state >> 16) % uint32_t(sheet.cellWidth - 1);
    picture.At(x0 + advance, y0) = sheet.glyphEnd;
  }
  return picture;
}

struct World : ToolkitFuzzWorld {
  World() {
    Put("Uneven.TGA", WriteTga(UnevenFont(), 32, false));
    Put("Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    // Without the fonts every text would measure 0 and nothing would wrap.
    if (!manager.AddFont("Uneven") || !manager.AddFont("Words")) __builtin_trap();
    set.SetFont(1, "Uneven");
    set.SetFont(2, "Words");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size < 2) return 0;
  Generic_SelectBox list;
  list.SetManager(&world->manager);
  list.SetAttributeSet(&world->set);
  const int width = data[0];
  list.SetRect(100, 300, 100, 100 + width);
  // Scroll bar column 10 pixels from the right, arrows 10 high.
  list.Positions().Append(uint16_t(width > 10 ? width - 10 : 0), 10);
  list.Positions().Append(uint16_t(width), 190);
  list.SetMaxRows(data[1] == 255 ? -1 : data[1]);

  std::string command;
  try {
    for (size_t i = 2; i <= size; ++i) {
      if (i < size && data[i] != 0) {
        command.push_back(char(data[i]));
        continue;
      }
      if (command.empty()) continue;
      const uint8_t op = uint8_t(command[0]);
      const std::string text = command.substr(1);
      const int n = text.empty() ? 0 : uint8_t(text[0]) % 8 - 1;
      switch (op % 10) {
        case 0: list.AddRow(text.c_str(), nullptr, nullptr, nullptr, false); break;
        case 1: list.AddRow(text.c_str(), text.c_str(), "Words", text.c_str(), true); break;
        case 2: list.AddWrappedText(text.c_str(), (op & 0x80) != 0 ? "Words" : nullptr); break;
        case 3: list.SortRows(op / 10 % 4, n); break;
        case 4: list.SelectRow(n + 1, (op & 0x80) != 0); break;
        case 5: list.SelectRowByText(text.c_str(), true); break;
        case 6: {
          const char* column = list.GetSelectedColumn(n);
          if (column != nullptr && std::string(column).size() > 82) __builtin_trap();
          list.GetSelectedText();
          list.GetSelectedData();
          break;
        }
        case 7: list.SetRowFont(n, text.c_str()); break;
        case 8: list.SetCaptionText(3, text.c_str()); break;
        default: {
          (op & 1) != 0 ? list.PageDown() : list.ScrollUp();
          int t = 0, b = 0, l = 0, r = 0;
          list.Draw(&t, &b, &l, &r);
          list.RowAtY(100 + n * 7);
          break;
        }
      }
      if (list.GetMaxRows() >= 0 && list.RowCount() > list.GetMaxRows()) __builtin_trap();
      if (list.GetFirstRow() < 0 || list.GetThumbOffset() < 0) __builtin_trap();
      command.clear();
    }
  } catch (const ToolkitFuzzBox&) {
  }
  return 0;
}
