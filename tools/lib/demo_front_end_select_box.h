// The demo's list look, part of the toolkit's content (ToolkitLayout and ToolkitPictures
// add it): the attribute set "LISTBOX" and its pictures in the options archive (a background
// with the scroll-bar column, the thumb and the highlight bar behind the selected row).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kListBackground[] = "ListBack.tga";
inline constexpr const char kListThumb[] = "ListThumb.tga";
inline constexpr const char kListHighlight[] = "ListHighlight.tga";
// The list's size, its scroll-bar column (from kListBarLeft to the right edge, arrow zones
// of kListArrowHeight at both ends) and the thumb.
inline constexpr int kListWidth = 400;
inline constexpr int kListHeight = 240;
inline constexpr int kListBarLeft = 380;
inline constexpr int kListArrowHeight = 20;
inline constexpr int kListThumbWidth = 20;
inline constexpr int kListThumbHeight = 32;
// The highlight bar: as wide as the rows' area, a little taller than a row of the 14-pixel
// font.
inline constexpr int kListHighlightWidth = 370;
inline constexpr int kListHighlightHeight = 20;

ArgbPicture ListBackground(int width = kListWidth, int height = kListHeight);
ArgbPicture ListThumb();
ArgbPicture ListHighlight();
// The set "LISTBOX": entries 0 to 2 the background (normal, up arrow held, down arrow held),
// 3 the thumb, 4 the highlight bar; font 1 for rows, font 2 for the selected row.
void ListBoxLayout(osc::Description& layout);
// The three pictures into the archive; false when one could not be written.
bool ListBoxPictures(MasWriter& archive);

// The list look at another size: the set SizedListSet(w, h) ("LISTBOX <w>X<h>", added once)
// with the background drawn at that size (its bar at the right edge), the thumb and the
// highlight bar cut to the rows' width; a list of that look placed at (x, y) with its bar
// column and first row's corner; the backgrounds of the sizes into the archive.
std::string SizedListSet(int width, int height);
void SizedListLayout(osc::Description& layout, int width, int height);
osc::Gizmo SizedList(const char* type, const char* name, int x, int y, int width, int height);
bool SizedListPictures(MasWriter& archive, const std::vector<std::pair<int, int>>& sizes);

}  // namespace demo_front_end
