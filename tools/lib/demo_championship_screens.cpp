/*
 * Builds the championship's pages, adds them to a front-end description, and supplies the car icon
 * pictures and a few lines of season text. ChampionshipLayout is the entry point, and the DO_PAGE
 * actions chain its pages into a loop: main page, next race, drivers and makes before the race,
 * then after the race the monitor, drivers and makes again, and back to the next race. Buttons
 * with a game type may act or navigate by themselves, so the actions written here are not the
 * whole flow. The normal and modal layers have to exist before the layout is added.
 */
#include "tools/lib/demo_championship_screens.h"

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/demo_display_icons.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "tools/lib/image_writer.h"

namespace demo_championship {

namespace {

namespace dfe = demo_front_end;
using Actions = std::vector<std::pair<std::string, std::string>>;

// A button of one of the game's button types; the game acts on its click, the description's
// release actions follow unless the game navigated itself.
osc::Gizmo GameButton(const char* type, const char* name, const char* caption, int x, int y, Actions release = {}) {
  osc::Gizmo g = dfe::Button(name, caption, x, y, std::move(release));
  // dfe::Button supplies the look, place and actions; the type is then overwritten, as it is what
  // links the button to the game's behaviour.
  g.type = type;
  // A lone action block with nothing in it is dropped, so a button made without release actions
  // carries no block at all. Blocks with content are left alone.
  if (g.actions.size() == 1 && g.actions[0].actions.empty()) g.actions.clear();
  return g;
}

// A list of the championship's look with its column starts (caption 2).
osc::Gizmo List(const char* type, const char* name, int x, int y, int w, int h, const char* columns) {
  osc::Gizmo g = dfe::PlacedGizmo(type, name, x, y, w, h);
  g.attributeSet = kListSet;
  // The starts go into the second caption, index 1. The set kListSet must be registered by
  // ChampionshipLayout for the list to have its fonts.
  g.captions[1] = columns;
  return g;
}

// The height is fixed at 24, and the look comes from the set named LABEL, which ChampionshipLayout
// does not add itself.
osc::Gizmo ReadOut(const char* type, const char* name, int x, int y, int w) {
  osc::Gizmo g = dfe::PlacedGizmo(type, name, x, y, w, 24);
  g.attributeSet = "LABEL";
  return g;
}

// The season's events as the demo's scroll box: arrows and track in the bar column, the
// items in the inset area.
osc::Gizmo EventChoice(int x, int y) {
  osc::Gizmo g = dfe::PlacedGizmo("APP_Unique_ScrollBox_SeasonEventSelect", "EVENTS", x, y, dfe::kScrollBoxWidth,
                                  dfe::kScrollBoxHeight);
  g.attributeSet = "SCROLLBOX";
  const int bar = dfe::kScrollBarLeft, w = dfe::kScrollBoxWidth, h = dfe::kScrollBoxHeight;
  const int arrow = dfe::kScrollArrowSize, inset = dfe::kScrollInset;
  // The points are pairs of opposite corners, and their order carries the meaning: upper arrow,
  // lower arrow, item area, track. The track runs from y = arrow to h - arrow, so it exactly fills
  // the space between the arrows.
  g.offsets = {{bar, 0},       {w, arrow},          {bar, h - arrow}, {w, h},
               {inset, inset}, {bar - inset, h - inset}, {bar, arrow}, {w, h - arrow}};
  return g;
}

// The common start of the full pages here. The heading ends at y = 160, so the contents begin at
// 165 or lower. The delete popup does not use it, since it needs another surface and no heading.
osc::Page Titled(const char* name, const char* heading) {
  osc::Page page;
  page.name = name;
  page.surface = dfe::kMenuBackground;
  page.gizmos.push_back(dfe::Label("Generic_Text_Align_Center", "HEADING", heading, 200, 120, 400, 40));
  return page;
}

// Column starts: the label-and-value lists (label, blank, value), the schedule (date, event,
// venue), the standings (position, name, points) and the field (icon, position, name,
// points, wins).
constexpr char kLabelColumns[] = "0 180 190";
constexpr char kScheduleColumns[] = "0 70 220";
constexpr char kStandingsColumns[] = "0 40 300";
// Shared by a 376-pixel list on the main page and a 400-pixel one on the season summary, so the
// starts must suit the narrower: wins begin at 310 and have at most 66 pixels there.
constexpr char kFieldColumns[] = "0 28 56 250 310";

// Two columns, from 16 to 392 and from 408 to 784, with 5 pixels between stacked items. On the
// left, for example, 165 + 80 = 245 and the next list starts at 250. Making one list taller means
// moving those below it.
osc::Page MainPage() {
  osc::Page page = Titled(kMainPage, "Championship");
  page.gizmos.push_back(List("APP_SelectBox_SeasonSchedule", "SCHEDULE", 16, 165, 376, 80, kScheduleColumns));
  page.gizmos.push_back(List("APP_SelectBox_SeasonStats", "FIELD", 16, 250, 376, 170, kFieldColumns));
  page.gizmos.push_back(
      List("APP_Selbox_ChampPlayerSeasonSummary", "SUMMARY", 16, 425, 376, 80, kLabelColumns));
  page.gizmos.push_back(List("APP_SelectBox_CareerStats", "TOTALS", 408, 165, 376, 150, kLabelColumns));
  page.gizmos.push_back(List("APP_SelectBox_CareerBestLaps", "BEST LAPS", 408, 320, 376, 60, kLabelColumns));
  page.gizmos.push_back(EventChoice(400, 385));
  // New Season goes on to the car unless the game showed the warning first.
  page.gizmos.push_back(GameButton("APP_Button_CH_NewSeason", "NEW SEASON", "New Season", kNewSeasonX, kRowY,
                                   {{"DO_PAGE", dfe::kTeamDriverPage}}));
  page.gizmos.push_back(GameButton("APP_Button_CH_ResumeSeason", "RESUME", "Resume", kResumeX, kRowY,
                                   {{"DO_PAGE", kResumePage}}));
  // A plain button that opens the confirmation; the deleting type sits on that popup's Yes button.
  page.gizmos.push_back(dfe::Button("DELETE", "Delete", kDeleteX, kRowY, {{"DO_PAGE", kDeleteConfirm}}));
  page.gizmos.push_back(dfe::Button("BACK", "Back", kBackX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
  return page;
}

// Continue leads to the same team and driver page as New Season on the main page, so both ways
// into a new season meet there. Change the two targets together.
osc::Page Warning() {
  osc::Page page = Titled(kNewSeasonWarning, "New season");
  page.gizmos.push_back(dfe::Label("Generic_Text_Align_Center", "WARNING",
                                   "A new season replaces the season under way.", 100, 260, 600, 40));
  page.gizmos.push_back(dfe::Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", kMainPage}}));
  page.gizmos.push_back(dfe::Button("CONTINUE", "Continue", kContinueX, kRowY, {{"DO_PAGE", dfe::kTeamDriverPage}}));
  return page;
}

// The last page of one race's loop and the first of the next: Resume on the main page and the
// makes standings after a race both lead here.
osc::Page Resume() {
  osc::Page page = Titled(kResumePage, "Next race");
  page.gizmos.push_back(ReadOut("APP_TextValue_CH_NextRace", "NEXT RACE", 250, 260, 300));
  page.gizmos.push_back(dfe::Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", kMainPage}}));
  page.gizmos.push_back(dfe::Button("CONTINUE", "Continue", kContinueX, kRowY, {{"DO_PAGE", kPreRaceDrivers}}));
  return page;
}

// Four pages share this shape and differ in list type and advancing button. The button is taken by
// value and moved in, so a caller can pass either a plain button or a game one.
osc::Page Standings(const char* name, const char* heading, const char* listType, osc::Gizmo advance) {
  osc::Page page = Titled(name, heading);
  page.gizmos.push_back(List(listType, "STANDINGS", 200, 170, 400, 300, kStandingsColumns));
  page.gizmos.push_back(std::move(advance));
  return page;
}

// The championship's session monitor: drive, the next session, finishing the session, the
// standings once the race is over (the race recorded) and back to the menus.
osc::Page Monitor() {
  osc::Page page = Titled(kMonitorPage, "Championship session");
  // The five buttons are stacked by adding kMonitorStep before each one after the first, so a new
  // button needs its own step.
  int y = kMonitorY;
  page.gizmos.push_back(GameButton("APP_Button_ToRealtimeCheckSetup", "DRIVE", "Drive", kMonitorX, y));
  y += kMonitorStep;
  page.gizmos.push_back(GameButton("APP_Button_NextSession", "NEXT SESSION", "Next Session", kMonitorX, y));
  y += kMonitorStep;
  page.gizmos.push_back(GameButton("APP_Button_FinishSession", "FINISH SESSION", "Finish Session", kMonitorX, y));
  y += kMonitorStep;
  // The one button on this page with a DO_PAGE; the other four pass no release actions and rely on
  // their game type.
  page.gizmos.push_back(GameButton("APP_Button_CH_AdvancePostRaceMonitor", "STANDINGS", "Standings", kMonitorX, y,
                                   {{"DO_PAGE", kPostRaceDrivers}}));
  y += kMonitorStep;
  page.gizmos.push_back(GameButton("APP_Button_BackToMainCheckSetup", "BACK TO MAIN", "Back to Main", kMonitorX, y));
  return page;
}

// Repeats two list types from the main page in wider boxes, with the same column starts. Continue
// goes back to the main page, not to a next race.
osc::Page Summary() {
  osc::Page page = Titled(kSeasonSummary, "Season over");
  page.gizmos.push_back(List("APP_SelectBox_SeasonStats", "FIELD", 200, 170, 400, 170, kFieldColumns));
  page.gizmos.push_back(List("APP_Selbox_ChampPlayerSeasonSummary", "SUMMARY", 200, 350, 400, 80, kLabelColumns));
  page.gizmos.push_back(dfe::Button("CONTINUE", "Continue", kContinueX, kRowY, {{"DO_PAGE", kMainPage}}));
  return page;
}

osc::Page DeleteConfirm() {
  osc::Page page;
  page.name = kDeleteConfirm;
  page.surface = dfe::kPopupPanel;
  // Enter chooses Yes and Escape chooses No. Both buttons close the popup, so the deletion depends
  // on the type of the Yes button alone.
  page.enterTarget = "YES";
  page.escTarget = "NO";
  page.gizmos.push_back(
      dfe::Label("Generic_Text_Align_Center", "QUESTION", "Delete the season?", 200, 220, 400, 40));
  page.gizmos.push_back(
      GameButton("APP_Button_CH_DeleteAccept", "YES", "Yes", dfe::kYesX, dfe::kPopupY, {{"DROP_POPUPS", ""}}));
  page.gizmos.push_back(dfe::Button("NO", "No", dfe::kNoX, dfe::kPopupY, {{"DROP_POPUPS", ""}}));
  return page;
}

// Returns the first layer whose type matches, ignoring case, or null when there is none. The
// pointer leads into d.layers, so it must not be kept while layers are added; ChampionshipLayout
// appends sets, gizmos and pages, but no layers.
osc::Layer* LayerOfType(osc::Description& d, const char* type) {
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.type.c_str(), type) == 0) return &layer;
  }
  return nullptr;
}

}  // namespace

void ChampionshipLayout(osc::Description& d) {
  osc::AttributeSet look;
  look.name = kListSet;
  look.fonts[0] = "2003Tri14";
  look.fonts[1] = "ButtonLit";
  d.sets.push_back(look);

  osc::Layer* normal = LayerOfType(d, "NORMAL");
  osc::Layer* modal = LayerOfType(d, "MODAL");
  // Checked before the menu buttons are added, so a description without one of the layers gets no
  // button leading to a page that was not built. The list look has been added by then and stays.
  if (normal == nullptr || modal == nullptr) return;
  // The found page is used inside the if and then let go. The new pages are pushed later, which
  // matters because growing a layer's page list can move the pages in it.
  if (osc::Page* menu = dfe::FindPage(d, "MAIN MENU")) {
    menu->gizmos.push_back(GameButton("APP_Button_GameModeSelect_Championship", "CHAMPIONSHIP", "Championship",
                                      kChampionshipX, kChampionshipY, {{"DO_PAGE", kMainPage}}));
  }
  // The race's end shows the shared post-race monitor; in the championship a button (shown
  // in that mode only) leads on to the championship's monitor and its standings.
  if (osc::Page* postRace = dfe::FindPage(d, dfe::kPostRaceMonitor)) {
    postRace->gizmos.push_back(GameButton("APP_Button_CH_GameMode", "CHAMPIONSHIP", "Standings", kPostRaceStandingsX,
                                          kPostRaceStandingsY, {{"DO_PAGE", kMonitorPage}}));
  }
  normal->pages.push_back(MainPage());
  normal->pages.push_back(Warning());
  normal->pages.push_back(Resume());
  normal->pages.push_back(Standings(kPreRaceDrivers, "Drivers before the race",
                                    "APP_Unique_Selbox_CH_PreraceDriverStandings",
                                    dfe::Button("CONTINUE", "Continue", kContinueX, kRowY, {{"DO_PAGE", kPreRaceMakes}})));
  // Start passes no DO_PAGE, so the way from these standings into the race is left to the button's
  // type.
  normal->pages.push_back(Standings(kPreRaceMakes, "Makes before the race",
                                    "APP_Unique_Selbox_CH_PreraceConstructorStandings",
                                    GameButton("APP_Button_CH_AdvancePreRaceConstructorStandings", "START", "Start",
                                               kContinueX, kRowY)));
  normal->pages.push_back(Monitor());
  normal->pages.push_back(Standings(kPostRaceDrivers, "Drivers after the race",
                                    "APP_Unique_Selbox_CH_PostraceDriverStandings",
                                    GameButton("APP_Button_CH_AdvancePostRaceDriverStandings", "CONTINUE", "Continue",
                                               kContinueX, kRowY, {{"DO_PAGE", kPostRaceMakes}})));
  // After the season's last race the game goes to the main page itself.
  normal->pages.push_back(Standings(kPostRaceMakes, "Makes in the race",
                                    "APP_Unique_Selbox_CH_PostraceConstructorStandings",
                                    GameButton("APP_Button_CH_AdvancePostRaceConstructorStandings", "CONTINUE",
                                               "Continue", kContinueX, kRowY, {{"DO_PAGE", kResumePage}})));
  normal->pages.push_back(Summary());
  // The confirmation goes on the modal layer, unlike the pages above, because it is opened over
  // the main page and closed with DROP_POPUPS.
  modal->pages.push_back(DeleteConfirm());
}

bool ChampionshipPictures(MasWriter& archive) {
  const std::vector<CarIconPicture> icons = PaintCarIcons();
  std::vector<dfe::ArchivePicture> pictures;
  // The loop takes each icon by reference, so c_str() points into icons and not into a copy that
  // ends with the turn. As icons lives until the function returns, the names stay valid through
  // the AddArchivePictures call.
  for (const CarIconPicture& icon : icons) pictures.push_back({icon.file.c_str(), WriteTga(icon.picture, 32, false)});
  return dfe::AddArchivePictures(archive, pictures);
}

// Matching ignores case, so "bolt" gives "Orvel". A null or unknown team gives an empty string,
// never null, and the results are literals that the caller must not free.
const char* MakeOfTeam(const char* team) {
  if (team == nullptr) return "";
  if (strcasecmp(team, "Apex") == 0) return "Tarsk";
  if (strcasecmp(team, "Bolt") == 0) return "Orvel";
  return "";
}

// For "Apex" the result is Manufacturer="Tarsk" with a line end. A team without a make gives an
// empty string, so a caller can append the result without checking and no blank key is written.
std::string ManufacturerLine(const char* team) {
  const std::string make = MakeOfTeam(team);
  return make.empty() ? "" : "Manufacturer=\"" + make + "\"\n";
}

// A whole line with its indent and line end, ready to be placed among other keys; the date is the
// same on each call.
std::string OvalSeasonKeys() { return "  Date=Jun 14\n"; }

}  // namespace demo_championship
