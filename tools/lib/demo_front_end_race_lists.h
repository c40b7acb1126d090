// The race weekend's lists in the demo front end: the car list on "TEAMDRIVERPAGE", the
// profile list on "2003_PLAYERS_GENERAL", the track list on "SELECTCIRCUITPAGE", the control
// list with its query read-out on its own page (reached from "CONTROL OPTIONS") and the
// popup "POPUP_CONTROL_SET" that stands while a key is captured, the in-race control list on
// a page of the monitor, the race grid on the monitor and the post-race grid on "POST RACE
// MONITOR", and the exit confirmation's picture on the exit popup. The pictures: the ready
// lamps and the three series pictures of the car list, drawn here into the options archive.
#pragma once

#include <cstdint>

#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kControlAssignPage[] = "CONTROL ASSIGNMENT";
inline constexpr const char kMonitorControlsPage[] = "MONITOR CONTROLS";
inline constexpr const char kControlSetPopupPage[] = "POPUP_CONTROL_SET";
// The ready lamps (kLampSize square discs).
inline constexpr const char* kLampPictures[] = {"FTCH14BLK.BMP", "FTCH14RED.BMP", "FTCH14GRY.BMP", "FTCH14GRN.BMP"};
inline constexpr uint32_t kLampColours[] = {0xFF101010, 0xFFC02020, 0xFF808080, 0xFF20C040};
inline constexpr int kLampSize = 14;
// The car list's series pictures (kSeriesPictureWidth x kSeriesPictureHeight bands).
inline constexpr const char* kSeriesPictures[] = {"Series_Harlo.tga", "Series_Premiercup.tga", "Series_Legend.tga"};
inline constexpr uint32_t kSeriesColours[] = {0xFFE0A020, 0xFF2070D0, 0xFF8030A0};
inline constexpr int kSeriesPictureWidth = 24;
inline constexpr int kSeriesPictureHeight = 16;

// Where the lists stand (top-left corners, virtual screen).
inline constexpr int kCarListX = 200, kCarListY = 290;
inline constexpr int kProfileListX = 200, kProfileListY = 165;
inline constexpr int kTrackListX = 400, kTrackListY = 280;
inline constexpr int kControlListX = 200, kControlListY = 170;
// The monitor's grid stands right of its button column, without the list look.
inline constexpr int kMonitorGridX = 480, kMonitorGridY = 170, kMonitorGridWidth = 310, kMonitorGridHeight = 240;
inline constexpr int kPostRaceGridX = 200, kPostRaceGridY = 170;
// The session's name on the monitors, left of the heading.
inline constexpr int kSessionNameX = 20, kSessionNameY = 125, kSessionNameWidth = 170, kSessionNameHeight = 30;
// The capture popup's query line.
inline constexpr int kPopupQueryY = 260;

// A chooser of the scroll-box look ("SCROLLBOX", kScrollBoxWidth x kScrollBoxHeight): back
// arrow, forward arrow, item area and thumb track.
osc::Gizmo Chooser(const char* type, const char* name, int x, int y);
// A list of the list look ("LISTBOX", kListWidth wide): the scroll-bar column, the first
// row's corner and the rows' columns (the select box's CAPTION2 layout).
osc::Gizmo ListOfRows(const char* type, const char* name, int x, int y, const char* columns, int height = kListHeight);

// A disc of the colour on a transparent square.
ArgbPicture LampPicture(uint32_t colour);
// A band of the colour with a light frame.
ArgbPicture SeriesPicture(uint32_t colour);
// The lists, read-outs, pages and popup added to the description.
void RaceListsLayout(osc::Description& layout);
// The lamps and series pictures into the archive; false when one could not be written.
bool RaceListsPictures(MasWriter& archive);

}  // namespace demo_front_end
