// The scroll box, the check box and the drop-down list over arbitrary places, captions and
// grids: a screen description gives their rectangles, positions and CAPTION2, and the
// application's lists give the grid and the largest scroll, so no value may make them
// divide by zero, overflow or scroll out of range, whatever the pointer does.
// Input: the rectangle (4 x int16), eight positions (8 x 2 x uint16) of which the first byte
// after them says how many the gizmos get, the grid (rows, columns as int8; cell width and
// height, scroll step as int16; the largest scroll as int32), a mode byte, CAPTION2 up to a
// NUL byte, then commands of three bytes (operation, pointer X, pointer Y).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/check_box.h"
#include "frontend/toolkit/drop_down.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/scroll_box.h"
#include "fuzz/toolkit_fuzz_world.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

struct World : ToolkitFuzzWorld {
  World() {
    Put("Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    Put("parts.tga", WriteTga(ArgbPicture(64, 64, 0xFF808080), 32, false));
    if (!manager.AddFont("Words")) __builtin_trap();
    set.SetFont(1, "Words");
    // Entries 0 to 4 the states, 5 the thumb, 6 and 7 the highlights, all of one picture.
    for (int n = 0; n < 8; ++n) set.Frames().AddFrame(0, 8 + 4 * n, 0, 16 + 4 * n, "parts.tga", false, false, nullptr);
  }
};

// Reads little-endian values off the front of the input; 0 past its end.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return uint16_t(U8() | (U8() << 8)); }
  int16_t I16() { return int16_t(U16()); }
  int32_t I32() { return int32_t(uint32_t(U16()) | (uint32_t(U16()) << 16)); }
};

void Shape(Gizmo& g, const uint16_t positions[8][2], int count, const std::string& caption2) {
  g.Positions().Clear();
  for (int n = 0; n < count; ++n) g.Positions().Append(positions[n][0], positions[n][1]);
  g.SetCaptionText(1, "Label text");
  g.SetCaptionText(2, caption2.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  Bytes in{data, size};
  const int top = in.I16(), left = in.I16(), width = in.U16(), height = in.U16();
  uint16_t positions[8][2];
  for (auto& p : positions) {
    p[0] = in.U16();
    p[1] = in.U16();
  }
  const int count = in.U8() % 9;
  const int rows = int8_t(in.U8()), columns = int8_t(in.U8());
  const int cellW = in.I16(), cellH = in.I16(), step = in.I16();
  const int32_t maxScroll = in.I32();
  const uint8_t mode = in.U8();
  std::string caption2;
  while (in.at < size && data[in.at] != 0) caption2.push_back(char(data[in.at++]));
  ++in.at;

  Generic_ScrollBox box;
  Generic_CheckBox check;
  Generic_DropDown list;
  std::vector<std::unique_ptr<Gizmo>> listGizmos;
  for (Gizmo* g : {static_cast<Gizmo*>(&box), static_cast<Gizmo*>(&check), static_cast<Gizmo*>(&list)}) {
    g->SetManager(&world->manager);
    g->SetAttributeSet(&world->set);
    g->SetRect(top, top + height, left, left + width);
    Shape(*g, positions, count, caption2);
    g->FinishLoad();
  }
  for (int n = 0; n < 4; ++n) {
    const std::string text = "Item " + std::to_string(n) + caption2.substr(0, 40);
    if (n % 2 == 0) {
      auto* item = new ScrollBoxTextItem(&box);
      item->SetText(text.c_str(), "Words");
      item->SetAlignment(n % 3);
      // A background picture gives the item the picture's size instead of the text's.
      if ((mode & 0x40) != 0) item->SetPicture(box.FindSurface("parts.tga"));
      box.AddItem(item, true);
    } else {
      auto* picture = new ScrollBoxPictureItem(&box);
      picture->SetPicture(box.FindSurface("parts.tga"));
      box.AddItem(picture, true);
    }
    listGizmos.push_back(std::make_unique<Gizmo>());
    listGizmos.back()->SetRect(top + 20 * n, top + 20 * n + 18, left, left + 100);
    list.AddItem(new ScrollBoxGizmoItem(&list, listGizmos.back().get()));
  }
  box.SetGrid(rows, columns, cellW, cellH);
  box.SetMaxScroll(maxScroll);
  box.SetScrollStep(step);
  box.SetStepMode(mode & 1);
  box.SetOrientation((mode >> 1) & 1);
  box.SetScrollState((mode & 4) != 0 ? Generic_ScrollBox::kIdle : Generic_ScrollBox::kNoScrolling);
  box.SetRepeatDelay(float((mode >> 3) & 3) * 0.25f);

  const int32_t highest = maxScroll > 0 ? maxScroll : 0;
  try {
    box.Bind();
    check.Bind();
    while (in.at < size) {
      const uint8_t op = in.U8();
      const int x = left + int8_t(in.U8()) * 4, y = top + int8_t(in.U8()) * 4;
      world->manager.SetMousePosition(x, y);
      switch (op % 10) {
        case 0: box.OnScrollUp(); break;
        case 1: box.OnScrollDown(); break;
        case 2: box.OnMouseDown(); break;
        case 3: box.OnMouseUp(); break;
        case 4:
          world->manager.AdvanceClock(float(op >> 4) * 0.05f);
          box.OnFrame();
          break;
        case 5: {
          int t = 0, b = 0, l = 0, r = 0;
          box.Draw(&t, &b, &l, &r);
          check.Draw(&t, &b, &l, &r);
          break;
        }
        case 6: (op & 0x10) != 0 ? box.ScrollBack(int8_t(op)) : box.ScrollForward(int8_t(op)); break;
        case 7:
          check.OnMouseEnter();
          check.OnMouseDown();
          if ((op & 0x10) != 0) check.OnMouseLeave();
          break;
        case 8:
          (op & 0x10) != 0 ? list.OnMouseDown() : list.OnMouseUp();
          break;
        default:
          (op & 0x10) != 0 ? list.OnMouseEnter() : list.OnMouseLeave();
          if ((op & 0x20) != 0) list.OnRefresh();
          break;
      }
      if (box.GetScroll() < 0 || box.GetScroll() > highest) __builtin_trap();
      if (box.IsHovering() && box.GetItem(box.GetHoveredIndex()) == nullptr) __builtin_trap();
      if (check.GetCheckState() < 0 || check.GetCheckState() > Generic_CheckBox::kLocked) __builtin_trap();
      for (int n = 0; n < list.ItemCount(); ++n) {
        if (list.GetItem(n)->IsVisible() != list.IsOpen()) __builtin_trap();
      }
    }
  } catch (const ToolkitFuzzBox&) {
  }
  return 0;
}
