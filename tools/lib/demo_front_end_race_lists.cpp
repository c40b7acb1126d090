#include "tools/lib/demo_front_end_race_lists.h"

#include <strings.h>

#include <string>
#include <vector>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

osc::Layer* FindLayer(osc::Description& d, const char* type) {
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.type.c_str(), type) == 0) return &layer;
  }
  return nullptr;
}

// The page of that name, else a new one with a heading on the layer of that type.
osc::Page& PageNamed(osc::Description& d, const char* type, const char* name, const char* heading, const char* surface) {
  if (osc::Page* page = FindPage(d, name)) return *page;
  osc::Layer* layer = FindLayer(d, type);
  if (layer == nullptr) {
    d.layers.emplace_back();
    layer = &d.layers.back();
    layer->type = type;
    layer->name = type;
  }
  osc::Page page;
  page.name = name;
  page.surface = surface;
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", heading, 200, 120, 400, 40));
  layer->pages.push_back(page);
  return layer->pages.back();
}

constexpr const char kControlColumns[] = "0 220";
constexpr const char kGridColumns[] = "0 40 170 250";
// The results: number, driver, laps, best lap, gap.
constexpr const char kResultColumns[] = "0 40 170 215 295";

}  // namespace

// A chooser of the scroll-box look: back arrow, forward arrow, item area and thumb track.
osc::Gizmo Chooser(const char* type, const char* name, int x, int y) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kScrollBoxWidth, kScrollBoxHeight);
  g.attributeSet = "SCROLLBOX";
  const int bar = kScrollBarLeft, w = kScrollBoxWidth, h = kScrollBoxHeight, a = kScrollArrowSize;
  g.offsets = {{bar, 0},          {w, a},      {bar, h - a},   {w, h},
               {kScrollInset, kScrollInset}, {bar - kScrollInset, h - kScrollInset}, {bar, a}, {w, h - a}};
  return g;
}

// A list of the list look: the scroll-bar column, the first row's corner, the columns.
osc::Gizmo ListOfRows(const char* type, const char* name, int x, int y, const char* columns, int height) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kListWidth, height);
  g.attributeSet = "LISTBOX";
  g.offsets = {{kListBarLeft, kListArrowHeight}, {kListWidth, height - kListArrowHeight}, {5, 4}};
  g.captions[1] = columns;
  return g;
}

ArgbPicture LampPicture(uint32_t colour) {
  ArgbPicture p(kLampSize, kLampSize, 0x00000000);
  const double r = kLampSize / 2.0;
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      if (dx * dx + dy * dy <= (r - 0.5) * (r - 0.5)) p.At(x, y) = colour;
    }
  }
  return p;
}

ArgbPicture SeriesPicture(uint32_t colour) {
  ArgbPicture p(kSeriesPictureWidth, kSeriesPictureHeight, colour);
  for (int x = 0; x < kSeriesPictureWidth; ++x) {
    p.At(x, 0) = 0xFFFFFFFF;
    p.At(x, kSeriesPictureHeight - 1) = 0xFFFFFFFF;
  }
  for (int y = 0; y < kSeriesPictureHeight; ++y) {
    p.At(0, y) = 0xFFFFFFFF;
    p.At(kSeriesPictureWidth - 1, y) = 0xFFFFFFFF;
  }
  return p;
}

void RaceListsLayout(osc::Description& d) {
  const char* normal = "NORMAL";
  PageNamed(d, normal, kTeamDriverPage, "Team and driver", kMenuBackground)
      .gizmos.push_back(Chooser("APP_ScrollBox_DriverSelect", "CAR LIST", kCarListX, kCarListY));
  PageNamed(d, normal, kPlayersPage, "Players", kMenuBackground)
      .gizmos.push_back(Chooser("APP_ScrollBox_ProfileSelect", "PROFILE LIST", kProfileListX, kProfileListY));
  PageNamed(d, normal, kSelectCircuitPage, "Circuit", kMenuBackground)
      .gizmos.push_back(Chooser("APP_ScrollBox_TrackSelect", "TRACK LIST", kTrackListX, kTrackListY));

  // The bindings: a page of their own, reached from the control options.
  PageNamed(d, normal, "CONTROL OPTIONS", "Controls", kMenuBackground)
      .gizmos.push_back(Button("ASSIGN CONTROLS", "Assign", kMonitorX, kRowY, {{"DO_PAGE", kControlAssignPage}}));
  std::vector<osc::Gizmo>& assign = PageNamed(d, normal, kControlAssignPage, "Assign controls", kMenuBackground).gizmos;
  assign.push_back(ListOfRows("APP_Unique_SelBox_ControlConfigList", "CONTROL LIST", kControlListX, kControlListY,
                              kControlColumns));
  assign.push_back(Label("APP_TextValue_ControlConfigQuery", "CONTROL QUERY", "", 200, 430, 400, 30));
  assign.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));

  // The monitor's own binding page.
  PageNamed(d, normal, kMonitorPage, "Session", kMenuBackground)
      .gizmos.push_back(Button("CONTROLS", "Controls", kMonitorX, kMonitorY + 5 * kMonitorStep,
                               {{"DO_PAGE", kMonitorControlsPage}}));
  std::vector<osc::Gizmo>& inRace = PageNamed(d, normal, kMonitorControlsPage, "Controls", kMenuBackground).gizmos;
  inRace.push_back(ListOfRows("APP_Unique_SelBox_ControlConfigListRealtime", "CONTROL LIST", kControlListX,
                              kControlListY, kControlColumns));
  inRace.push_back(Label("APP_TextValue_ControlConfigQueryRealtime", "CONTROL QUERY", "", 200, 430, 400, 30));
  inRace.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));

  // The popup standing while a key is captured: no Enter or Escape target, so the key
  // pressed reaches the capture alone. Only the top layer's gizmos run, so the popup holds
  // the read-outs of both lists (the one of the list not capturing shows nothing).
  std::vector<osc::Gizmo>& popup = PageNamed(d, "MODAL", kControlSetPopupPage, "Press the new key", kPopupPanel).gizmos;
  popup.push_back(Label("APP_TextValue_ControlConfigQuery", "QUERY", "", 200, kPopupQueryY, 400, 30));
  popup.push_back(Label("APP_TextValue_ControlConfigQueryRealtime", "QUERY REALTIME", "", 200, kPopupQueryY, 400, 30));

  // The grids.
  osc::Gizmo grid = PlacedGizmo("APP_Unique_SelBox_RaceGrid", "RACE GRID", kMonitorGridX, kMonitorGridY,
                                kMonitorGridWidth, kMonitorGridHeight);
  grid.captions[1] = kGridColumns;
  PageNamed(d, normal, kMonitorPage, "Session", kMenuBackground).gizmos.push_back(grid);
  PageNamed(d, normal, kPostRaceMonitor, "Results", kMenuBackground)
      .gizmos.push_back(ListOfRows("APP_Unique_SelBox_PostRaceGrid", "RESULTS GRID", kPostRaceGridX, kPostRaceGridY,
                                   kResultColumns));
  // Each monitor names the session it is over.
  for (const char* page : {kSinglePlayerMonitor, kMonitorPage, kPostRaceMonitor}) {
    PageNamed(d, normal, page, "Session", kMenuBackground)
        .gizmos.push_back(Label("APP_TextValue_CurrentSession", "SESSION NAME", "", kSessionNameX, kSessionNameY,
                                kSessionNameWidth, kSessionNameHeight));
  }

  // The exit popup's confirmation: its N drops the popup. It reads keys only: a pixel at
  // the panel's corner (an area of none would be read as the toolkit's default box).
  osc::Gizmo confirm = PlacedGizmo("APP_Picture_ExitGameConfirm", "EXIT KEYS", 0, 0, 1, 1);
  confirm.actions.push_back(osc::ActionBlock{"RELEASE", {{"DROP_POPUPS", ""}}});
  PageNamed(d, "MODAL", kExitConfirmPopup, "Exit", kPopupPanel).gizmos.push_back(confirm);
}

bool RaceListsPictures(MasWriter& archive) {
  std::vector<ArchivePicture> pictures;
  for (size_t i = 0; i < std::size(kLampPictures); ++i) {
    pictures.push_back({kLampPictures[i], WriteBmp(LampPicture(kLampColours[i]), 32)});
  }
  for (size_t i = 0; i < std::size(kSeriesPictures); ++i) {
    pictures.push_back({kSeriesPictures[i], WriteTga(SeriesPicture(kSeriesColours[i]), 32, false)});
  }
  return AddArchivePictures(archive, pictures);
}

}  // namespace demo_front_end
