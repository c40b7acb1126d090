// The demo's drop-down menu spin box: the attribute set "SPINBOX" (the closed strip with its
// two arrows in a normal and a lit cell, and the open menu with its scroll arrows), its
// pictures, and a drop-down on the OPTIONS page. Its entries are the application's to fill,
// so in the toolkit's own description it shows the strip without a value.
#include <cstdint>
#include <utility>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

void FillRect(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.At(uint32_t(x), uint32_t(y)) = colour;
  }
}

// A solid triangle in the square cell at (x, y): pointing left, right, up or down.
enum class Pointing { kLeft, kRight, kUp, kDown };
void Arrow(ArgbPicture& p, int x, int y, Pointing pointing, uint32_t colour) {
  const int size = kSpinArrowSize;
  const int margin = 6;
  const int span = size - 2 * margin;  // the triangle's base
  for (int i = 0; i <= span / 2; ++i) {
    // Row (or column) i from the tip holds 2i + 1 pixels of the base's direction.
    const int from = margin + span / 2 - i, to = margin + span / 2 + i + 1;
    switch (pointing) {
      case Pointing::kLeft: FillRect(p, x + margin + i, y + from, x + margin + i + 1, y + to, colour); break;
      case Pointing::kRight: FillRect(p, x + size - margin - i - 1, y + from, x + size - margin - i, y + to, colour); break;
      case Pointing::kUp: FillRect(p, x + from, y + margin + i, x + to, y + margin + i + 1, colour); break;
      case Pointing::kDown: FillRect(p, x + from, y + size - margin - i - 1, x + to, y + size - margin - i, colour); break;
    }
  }
}

// The closed strip at row y of a picture: a dark field between the two arrow cells.
void Strip(ArgbPicture& p, int y, uint32_t arrowColour) {
  FillRect(p, 0, y, kSpinBoxWidth, y + kSpinArrowSize, 0xFF404850);
  FillRect(p, kSpinArrowSize, y + 2, kSpinBoxWidth - kSpinArrowSize, y + kSpinArrowSize - 2, 0xFF181C20);
  Arrow(p, 0, y, Pointing::kLeft, arrowColour);
  Arrow(p, kSpinBoxWidth - kSpinArrowSize, y, Pointing::kRight, arrowColour);
}

osc::Frame SpinFrame(const char* surface, int top, int bottom) {
  osc::Frame frame;
  frame.useLocation = true;
  frame.top = float(top);
  frame.bottom = float(bottom);
  frame.left = 0;
  frame.right = float(kSpinBoxWidth);
  frame.surface = surface;
  return frame;
}

}  // namespace

ArgbPicture SpinBoxStrip() {
  // Two cells: normal, then an arrow pressed or pointed at (lit arrows).
  ArgbPicture p(kSpinBoxWidth, 2 * kSpinArrowSize, 0x00000000);
  Strip(p, 0, 0xFFA0A8B0);
  Strip(p, kSpinArrowSize, 0xFFFFD040);
  return p;
}

ArgbPicture SpinBoxMenu() {
  // The strip over the open menu's panel, the scroll arrows at the panel's right edge.
  ArgbPicture p(kSpinBoxWidth, kSpinMenuHeight, 0x00000000);
  Strip(p, 0, 0xFFA0A8B0);
  FillRect(p, 0, kSpinArrowSize, kSpinBoxWidth, kSpinMenuHeight, 0xFF606870);
  FillRect(p, 1, kSpinArrowSize + 1, kSpinBoxWidth - 1, kSpinMenuHeight - 1, 0xFF202830);
  const int arrowsX = kSpinBoxWidth - kSpinArrowSize;
  Arrow(p, arrowsX, kSpinArrowSize, Pointing::kUp, 0xFFA0A8B0);
  Arrow(p, arrowsX, kSpinMenuHeight - kSpinArrowSize, Pointing::kDown, 0xFFA0A8B0);
  return p;
}

osc::Gizmo DropDownMenuGizmo(const char* type, const char* name, int x, int y) {
  osc::Gizmo g;
  g.type = type;
  g.name = name;
  g.hasPosWH = true;
  g.x = float(x);
  g.y = float(y);
  g.w = float(kSpinBoxWidth);
  g.h = float(kSpinArrowSize);
  g.attributeSet = "SPINBOX";
  // 0 the value; 1 to 3 unused; 4 and 5 the left arrow, 6 and 7 the right arrow; 8 and 9
  // the menu's scroll-up arrow, 10 and 11 its scroll-down arrow; 12 on the menu's rows.
  const int a = kSpinArrowSize, w = kSpinBoxWidth, m = kSpinMenuHeight;
  g.offsets = {{a + 8, 4}, {0, 0},     {0, 0},     {0, 0},     {0, 0}, {a, a},
               {w - a, 0}, {w, a},     {w - a, a}, {w, 2 * a}, {w - a, m - a}, {w, m}};
  for (int row = 0; row < kSpinMenuRows; ++row) g.offsets.emplace_back(a + 8, a + 6 + 20 * row);
  return g;
}

void SpinBoxLayout(osc::Description& d) {
  osc::AttributeSet set;
  set.name = "SPINBOX";
  set.sounds[0] = "Click";
  set.fonts[0] = "2003Tri14";
  set.fonts[1] = "ButtonLit";
  // One frame per state: closed 0 (normal cell), 1, 2 (an arrow pressed); open 3, 4, 5;
  // closed 6, 7 (an arrow pointed at); open 8, 9.
  for (int state = 0; state < 10; ++state) {
    const bool open = (state >= 3 && state <= 5) || state >= 8;
    if (open) {
      set.frames.push_back(SpinFrame(kSpinBoxMenu, 0, kSpinMenuHeight));
    } else {
      const int cell = state == 0 ? 0 : 1;
      set.frames.push_back(SpinFrame(kSpinBoxStrip, cell * kSpinArrowSize, cell * kSpinArrowSize + kSpinArrowSize));
    }
  }
  d.sets.push_back(set);

  const osc::Gizmo g = DropDownMenuGizmo("Generic_DropDownMenuSpinBox", "DETAIL", 280, 412);
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (page.name == "OPTIONS") page.gizmos.push_back(g);
    }
  }
}

}  // namespace demo_front_end
