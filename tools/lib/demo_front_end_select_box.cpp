/*
 * Draws the list box's background, thumb and row highlight, and describes the attribute sets that
 * show them, in a standard size and in chosen sizes. For a chosen size, SizedListLayout adds the
 * set, SizedList makes the gizmo and SizedListPictures writes the background; they meet only
 * through names built from width and height, so all three need the same numbers. The thumb and
 * highlight are shared between sizes and written by ListBoxPictures alone, so sized lists need
 * that call too.
 */
#include "tools/lib/demo_front_end_select_box.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

// x1 and y1 are exclusive. Nothing is clipped here, so the rectangle must lie inside the picture:
// a negative coordinate would become a huge unsigned one.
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

// A triangle pointing up or down, centred in the zone from y0 to y1 of the bar (the bar's
// last kListWidth - kListBarLeft columns).
void Arrow(ArgbPicture& p, int y0, int y1, bool up, uint32_t colour) {
  const int centre = int(p.width) - (kListWidth - kListBarLeft) / 2;
  const int rows = 6;
  const int top = (y0 + y1 - rows) / 2;
  for (int i = 0; i < rows; ++i) {
    // Each row spans 2 * half + 1 columns: pointing up gives 1, 3, 5, 7, 9, 11 from the top,
    // pointing down the reverse.
    const int half = up ? i : rows - 1 - i;
    FillRect(p, centre - half, top + i, centre + half + 1, top + i + 1, colour);
  }
}

}  // namespace

ArgbPicture ListBackground(int width, int height) {
  ArgbPicture p(uint32_t(width), uint32_t(height), 0xC0182028);
  const int barLeft = width - (kListWidth - kListBarLeft);
  // The frame round the rows, the bar's track and its two arrow zones.
  FillRect(p, 0, 0, width, 1, 0xFF607080);
  FillRect(p, 0, height - 1, width, height, 0xFF607080);
  FillRect(p, 0, 0, 1, height, 0xFF607080);
  // Painted after the frame lines, so the bar column covers their right ends; the track then
  // leaves kListArrowHeight rows at each end for the arrows.
  FillRect(p, barLeft, 0, width, height, 0xFF283038);
  FillRect(p, barLeft, kListArrowHeight, width, height - kListArrowHeight, 0xFF101418);
  Arrow(p, 0, kListArrowHeight, true, 0xFFC0C8D0);
  Arrow(p, height - kListArrowHeight, height, false, 0xFFC0C8D0);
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
  // Push order fixes the entry numbers: 0 to 2 the background per state, 3 the thumb, 4 the
  // highlight. SizedListLayout keeps the same order.
  for (int state = 0; state < 3; ++state) set.frames.push_back(WholeFrame(kListBackground, kListWidth, kListHeight));
  set.frames.push_back(WholeFrame(kListThumb, kListThumbWidth, kListThumbHeight));
  set.frames.push_back(WholeFrame(kListHighlight, kListHighlightWidth, kListHighlightHeight));
  d.sets.push_back(set);
}

std::string SizedListSet(int width, int height) {
  return "LISTBOX " + std::to_string(width) + "X" + std::to_string(height);
}

std::string SizedListBackground(int width, int height) {
  return "ListBack" + std::to_string(width) + "x" + std::to_string(height) + ".tga";
}

void SizedListLayout(osc::Description& d, int width, int height) {
  const std::string name = SizedListSet(width, height);
  for (const osc::AttributeSet& set : d.sets) {
    // A size already present is left alone, so lists of one size can share a set.
    if (set.name == name) return;
  }
  osc::AttributeSet set;
  set.name = name;
  set.fonts[0] = "2003Tri14";
  set.fonts[1] = "ButtonLit";
  const std::string back = SizedListBackground(width, height);
  for (int state = 0; state < 3; ++state) set.frames.push_back(WholeFrame(back.c_str(), width, height));
  set.frames.push_back(WholeFrame(kListThumb, kListThumbWidth, kListThumbHeight));
  // The bar (a plain colour) cut to the rows' width.
  set.frames.push_back(WholeFrame(kListHighlight, std::min(kListHighlightWidth, width - (kListWidth - kListHighlightWidth)),
                                  kListHighlightHeight));
  d.sets.push_back(set);
}

osc::Gizmo SizedList(const char* type, const char* name, int x, int y, int width, int height) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, width, height);
  g.attributeSet = SizedListSet(width, height);
  const int bar = kListWidth - kListBarLeft;
  // The track's two corners, measured from the right edge so the bar keeps its width at any size,
  // then the first row's corner.
  g.offsets = {{width - bar, kListArrowHeight}, {width, height - kListArrowHeight}, {5, 4}};
  return g;
}

bool SizedListPictures(MasWriter& mas, const std::vector<std::pair<int, int>>& sizes) {
  std::vector<ArchivePicture> pictures;
  std::vector<std::string> names;
  // All names are built before any c_str() is taken, because growing the vector can move the
  // strings and leave earlier pointers dangling.
  for (const auto& [width, height] : sizes) names.push_back(SizedListBackground(width, height));
  for (size_t i = 0; i < sizes.size(); ++i) {
    pictures.push_back({names[i].c_str(), WriteTga(ListBackground(sizes[i].first, sizes[i].second), 32, false)});
  }
  return AddArchivePictures(mas, pictures);
}

bool ListBoxPictures(MasWriter& mas) {
  return AddArchivePictures(mas, {
      {kListBackground, WriteTga(ListBackground(), 32, false)},
      {kListThumb, WriteTga(ListThumb(), 32, false)},
      {kListHighlight, WriteTga(ListHighlight(), 32, false)},
  });
}

}  // namespace demo_front_end
