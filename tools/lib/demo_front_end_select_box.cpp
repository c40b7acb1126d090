#include "tools/lib/demo_front_end_select_box.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

void FillRect(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.At(uint32_t(x), uint32_t(y)) = colour;
  }
}

osc::Frame WholeFrame(const char* surface, int width, int height) {
  osc::Frame frame;
  frame.useLocation = true;
  frame.top = 0;
  frame.bottom = float(height);
  frame.left = 0;
  frame.right = float(width);
  frame.surface = surface;
  return frame;
}

// A triangle pointing up or down, centred in the zone from y0 to y1 of the bar.
void Arrow(ArgbPicture& p, int y0, int y1, bool up, uint32_t colour) {
  const int centre = (kListBarLeft + kListWidth) / 2;
  const int rows = 6;
  const int top = (y0 + y1 - rows) / 2;
  for (int i = 0; i < rows; ++i) {
    const int half = up ? i : rows - 1 - i;
    FillRect(p, centre - half, top + i, centre + half + 1, top + i + 1, colour);
  }
}

}  // namespace

ArgbPicture ListBackground() {
  ArgbPicture p(kListWidth, kListHeight, 0xC0182028);
  // The frame round the rows, the bar's track and its two arrow zones.
  FillRect(p, 0, 0, kListWidth, 1, 0xFF607080);
  FillRect(p, 0, kListHeight - 1, kListWidth, kListHeight, 0xFF607080);
  FillRect(p, 0, 0, 1, kListHeight, 0xFF607080);
  FillRect(p, kListBarLeft, 0, kListWidth, kListHeight, 0xFF283038);
  FillRect(p, kListBarLeft, kListArrowHeight, kListWidth, kListHeight - kListArrowHeight, 0xFF101418);
  Arrow(p, 0, kListArrowHeight, true, 0xFFC0C8D0);
  Arrow(p, kListHeight - kListArrowHeight, kListHeight, false, 0xFFC0C8D0);
  return p;
}

ArgbPicture ListThumb() {
  ArgbPicture p(kListThumbWidth, kListThumbHeight, 0xFFB0B8C0);
  FillRect(p, 0, 0, kListThumbWidth, 1, 0xFF707880);
  FillRect(p, 0, kListThumbHeight - 1, kListThumbWidth, kListThumbHeight, 0xFF707880);
  FillRect(p, 4, kListThumbHeight / 2 - 1, kListThumbWidth - 4, kListThumbHeight / 2 + 1, 0xFF707880);
  return p;
}

ArgbPicture ListHighlight() { return ArgbPicture(kListHighlightWidth, kListHighlightHeight, 0xFF2858A0); }

void ListBoxLayout(osc::Description& d) {
  osc::AttributeSet set;
  set.name = "LISTBOX";
  set.fonts[0] = "2003Tri14";
  set.fonts[1] = "ButtonLit";
  for (int state = 0; state < 3; ++state) set.frames.push_back(WholeFrame(kListBackground, kListWidth, kListHeight));
  set.frames.push_back(WholeFrame(kListThumb, kListThumbWidth, kListThumbHeight));
  set.frames.push_back(WholeFrame(kListHighlight, kListHighlightWidth, kListHighlightHeight));
  d.sets.push_back(set);
}

bool ListBoxPictures(MasWriter& mas) {
  return AddArchivePictures(mas, {
      {kListBackground, WriteTga(ListBackground(), 32, false)},
      {kListThumb, WriteTga(ListThumb(), 32, false)},
      {kListHighlight, WriteTga(ListHighlight(), 32, false)},
  });
}

}  // namespace demo_front_end
