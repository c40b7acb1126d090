// The demo's scroll box and check box looks, part of the toolkit's content (ToolkitLayout
// and ToolkitPictures add them): the attribute sets "SCROLLBOX" and "CHECKBOX", their
// pictures in the options archive, and a check box with its label on the OPTIONS page.
#pragma once

#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

// The scroll box: a panel with the item area inset by kScrollInset and a bar column from
// kScrollBarLeft to the right edge, the back (up) arrow in its top kScrollArrowSize rows and
// the forward (down) arrow in its bottom ones, the track between them. The panel picture
// holds three cells stacked: normal, back arrow lit, forward arrow lit.
inline constexpr const char kScrollBoxPanel[] = "ScrollBoxPanel.tga";
inline constexpr const char kScrollBoxThumb[] = "ScrollBoxThumb.tga";
inline constexpr const char kScrollBoxSelect[] = "ScrollBoxSelect.tga";
inline constexpr const char kScrollBoxHover[] = "ScrollBoxHover.tga";
inline constexpr int kScrollBoxWidth = 400;
inline constexpr int kScrollBoxHeight = 120;
inline constexpr int kScrollInset = 8;
inline constexpr int kScrollBarLeft = 380;
inline constexpr int kScrollArrowSize = 20;
inline constexpr int kScrollThumbHeight = 24;
// The highlight frames are one cell of the lists' grid.
inline constexpr int kScrollCellWidth = 120;
inline constexpr int kScrollCellHeight = 28;

// The check box: four square cells stacked (unticked, ticked, unticked lit, ticked lit).
inline constexpr const char kCheckBoxSheet[] = "CheckBoxStates.tga";
inline constexpr int kCheckBoxSize = 24;
inline constexpr int kCheckBoxStates = 4;

ArgbPicture ScrollBoxPanel();
ArgbPicture ScrollBoxThumb();
// The selection frame (filled) and the hover frame (an outline).
ArgbPicture ScrollBoxSelect();
ArgbPicture ScrollBoxHover();
ArgbPicture CheckBoxSheet();
// The set "SCROLLBOX": entries 0 to 4 the panel per state (2 and 3 with the held arrow lit),
// 5 the thumb, 6 the selection frame, 7 the hover frame; font 1 for the items.
// The set "CHECKBOX": entries 0 to 3 the box per check state; font 1 for the label.
// The OPTIONS page's check box "SOUND EFFECTS" (after that page exists).
void ListsLayout(osc::Description& layout);
// The pictures into the archive; false when one could not be written.
bool ListsPictures(MasWriter& archive);

}  // namespace demo_front_end
