/*
 * Draws the pictures of the scroll box and the check box and describes them to the toolkit. The
 * drawing functions stack a widget's states as equal cells from the top down, and ListsLayout cuts
 * the same cells out again as frames, using the same size constants, so picture and frames must
 * change together. ListsPictures stores the pictures under the names those frames refer to.
 * ListsLayout needs the OPTIONS page to exist already.
 */
#include "tools/lib/demo_front_end_lists.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

// x1 and y1 are exclusive, and an empty or reversed range draws nothing. Nothing is clipped, so
// callers keep the rectangle inside the picture.
void FillRect(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.At(uint32_t(x), uint32_t(y)) = colour;
  }
}

// A one-pixel outline of the rectangle.
void Outline(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  FillRect(p, x0, y0, x1, y0 + 1, colour);
  FillRect(p, x0, y1 - 1, x1, y1, colour);
  FillRect(p, x0, y0, x0 + 1, y1, colour);
  FillRect(p, x1 - 1, y0, x1, y1, colour);
}

// A triangle pointing up or down, centred in the bar column between rows y0 and y1.
void BarArrow(ArgbPicture& p, int y0, int y1, bool up, uint32_t colour) {
  // The row widths run 1, 3, 5, 7, 9, 11 for an up arrow and the reverse for a down arrow. Between
  // rows 0 and 24 the top is (24 - 6) / 2 = 9, so the arrow fills rows 9 to 14.
  const int centre = (kScrollBarLeft + kScrollBoxWidth) / 2;
  const int rows = 6;
  const int top = (y0 + y1 - rows) / 2;
  for (int i = 0; i < rows; ++i) {
    const int half = up ? i : rows - 1 - i;
    FillRect(p, centre - half, top + i, centre + half + 1, top + i + 1, colour);
  }
}

osc::Frame Cell(const char* surface, int top, int width, int height) {
  osc::Frame frame;
  frame.useLocation = true;
  frame.top = float(top);
  frame.bottom = float(top + height);
  frame.left = 0;
  frame.right = float(width);
  frame.surface = surface;
  return frame;
}

constexpr uint32_t kDim = 0xFFA0A8B0;
constexpr uint32_t kLit = 0xFFFFD040;

}  // namespace

ArgbPicture ScrollBoxPanel() {
  const int w = kScrollBoxWidth, h = kScrollBoxHeight, a = kScrollArrowSize;
  ArgbPicture p(uint32_t(w), uint32_t(3 * h), 0x00000000);
  // Cell 0 has both arrows dim, cell 1 the up arrow lit and cell 2 the down arrow lit. The bar
  // column is inset by a pixel to keep the outline, and the arrows come last because the column's
  // fill would cover them.
  for (int cell = 0; cell < 3; ++cell) {
    const int y = cell * h;
    FillRect(p, 0, y, w, y + h, 0xC0182028);
    Outline(p, 0, y, w, y + h, 0xFF607080);
    FillRect(p, kScrollBarLeft, y + 1, w - 1, y + h - 1, 0xFF283038);
    FillRect(p, kScrollBarLeft + 4, y + a, w - 5, y + h - a, 0xFF101418);
    BarArrow(p, y, y + a, true, cell == 1 ? kLit : kDim);
    BarArrow(p, y + h - a, y + h, false, cell == 2 ? kLit : kDim);
  }
  return p;
}

ArgbPicture ScrollBoxThumb() {
  // As wide as the bar column up to the box's right edge; the thumb's frame in ListsLayout uses
  // the same difference.
  const int w = kScrollBoxWidth - kScrollBarLeft;
  ArgbPicture p(uint32_t(w), uint32_t(kScrollThumbHeight), 0xFFB0B8C0);
  Outline(p, 0, 0, w, kScrollThumbHeight, 0xFF707880);
  FillRect(p, 4, kScrollThumbHeight / 2 - 1, w - 4, kScrollThumbHeight / 2 + 1, 0xFF707880);
  return p;
}

ArgbPicture ScrollBoxSelect() {
  ArgbPicture p(uint32_t(kScrollCellWidth), uint32_t(kScrollCellHeight), 0xFF2858A0);
  Outline(p, 0, 0, kScrollCellWidth, kScrollCellHeight, 0xFF80A8E0);
  return p;
}

ArgbPicture ScrollBoxHover() {
  // Only a two-pixel border is drawn on a transparent ground, so the row beneath stays visible,
  // unlike the filled selection picture.
  ArgbPicture p(uint32_t(kScrollCellWidth), uint32_t(kScrollCellHeight), 0x00000000);
  Outline(p, 0, 0, kScrollCellWidth, kScrollCellHeight, kLit);
  Outline(p, 1, 1, kScrollCellWidth - 1, kScrollCellHeight - 1, kLit);
  return p;
}

ArgbPicture CheckBoxSheet() {
  const int s = kCheckBoxSize;
  ArgbPicture p(uint32_t(s), uint32_t(s * kCheckBoxStates), 0x00000000);
  for (int state = 0; state < kCheckBoxStates; ++state) {
    const int y = state * s;
    // Odd states are ticked and states from 2 up are lit, so state 3 is both.
    const bool ticked = state % 2 == 1, lit = state >= 2;
    FillRect(p, 0, y, s, y + s, lit ? 0xFF3060A0 : 0xFF20406C);
    Outline(p, 0, y, s, y + s, lit ? kLit : kDim);
    if (!ticked) continue;
    // A tick: a short stroke down to the right, then a long one up to the right.
    for (int i = 0; i < 5; ++i) FillRect(p, 5 + i, y + 11 + i, 7 + i, y + 14 + i, 0xFFFFFFFF);
    // Starts on the block where the short stroke ended (x 9, y 15) and ends at x 19, y 6, so the
    // box must be at least 20 pixels wide.
    for (int i = 0; i < 10; ++i) FillRect(p, 9 + i, y + 15 - i, 11 + i, y + 18 - i, 0xFFFFFFFF);
  }
  return p;
}

void ListsLayout(osc::Description& d) {
  osc::AttributeSet scroll;
  scroll.name = "SCROLLBOX";
  scroll.fonts[0] = "2003Tri14";
  // States 0, 1 and 4 show the plain panel; 2 and 3 the one with the held arrow lit.
  const int panelCell[5] = {0, 0, 1, 2, 0};
  for (int cell : panelCell) {
    scroll.frames.push_back(Cell(kScrollBoxPanel, cell * kScrollBoxHeight, kScrollBoxWidth, kScrollBoxHeight));
  }
  scroll.frames.push_back(Cell(kScrollBoxThumb, 0, kScrollBoxWidth - kScrollBarLeft, kScrollThumbHeight));
  scroll.frames.push_back(Cell(kScrollBoxSelect, 0, kScrollCellWidth, kScrollCellHeight));
  scroll.frames.push_back(Cell(kScrollBoxHover, 0, kScrollCellWidth, kScrollCellHeight));
  d.sets.push_back(scroll);

  osc::AttributeSet check;
  check.name = "CHECKBOX";
  check.sounds[0] = "Click";
  check.fonts[0] = "2003Tri14";
  for (int state = 0; state < kCheckBoxStates; ++state) {
    check.frames.push_back(Cell(kCheckBoxSheet, state * kCheckBoxSize, kCheckBoxSize, kCheckBoxSize));
  }
  d.sets.push_back(check);

  osc::Gizmo g;
  g.type = "Generic_CheckBox";
  g.name = "SOUND EFFECTS";
  g.hasPosWH = true;
  g.x = 540;
  g.y = 290;
  // The label's right offset below repeats this width, so change both together.
  g.w = 220;
  g.h = float(kCheckBoxSize);
  g.attributeSet = "CHECKBOX";
  g.captions[0] = "Sound effects";
  g.captions[1] = "l";
  // 0 and 1 the box, 2 and 3 the label beside it.
  g.offsets = {{0, 0}, {kCheckBoxSize, kCheckBoxSize}, {kCheckBoxSize + 8, 4}, {220, kCheckBoxSize - 4}};
  // Without a page named OPTIONS the check box is dropped silently; if several carry the name,
  // each gets a copy.
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (page.name == "OPTIONS") page.gizmos.push_back(g);
    }
  }
}

// On a failure the pictures added before it remain in the archive, so a false result means an
// incomplete set.
bool ListsPictures(MasWriter& mas) {
  return AddArchivePictures(mas, {
      {kScrollBoxPanel, WriteTga(ScrollBoxPanel(), 32, false)},
      {kScrollBoxThumb, WriteTga(ScrollBoxThumb(), 32, false)},
      {kScrollBoxSelect, WriteTga(ScrollBoxSelect(), 32, false)},
      {kScrollBoxHover, WriteTga(ScrollBoxHover(), 32, false)},
      {kCheckBoxSheet, WriteTga(CheckBoxSheet(), 32, false)},
  });
}

}  // namespace demo_front_end
