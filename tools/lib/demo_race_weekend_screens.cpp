/*
 * Builds the race weekend's menu pages, session monitors and confirmation popups by editing one
 * screen description in place. RaceWeekendLayout runs the whole job: it finds or makes a layer,
 * finds or makes each page, then appends buttons to that page's gizmo list. Pages and popups refer
 * to one another only by name, so a button may name a popup that is appended later. Buttons and
 * popups are added without looking for existing ones, so a second call on the same description
 * would duplicate them.
 */
#include "tools/lib/demo_race_weekend_screens.h"

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"

namespace demo_front_end {

// A menu button of one of the game's button types.
osc::Gizmo GameButton(const char* type, const char* name, const char* caption, int x, int y,
                      std::vector<std::pair<std::string, std::string>> release) {
  // Only the type is replaced after Button has built the gizmo, so a release list given by the
  // caller survives.
  osc::Gizmo g = Button(name, caption, x, y, std::move(release));
  g.type = type;
  // The game acts on the click itself; an empty action block is left out.
  if (g.actions.size() == 1 && g.actions[0].actions.empty()) g.actions.clear();
  return g;
}

// The layer of that name, else the first of that type, else a new one.
osc::Layer& LayerOfType(osc::Description& d, const char* type, const char* name) {
  // A name match anywhere wins over a type match, so the names are searched to the end first. If a
  // NORMAL layer of another name comes before one named MAIN, asking for NORMAL and MAIN returns
  // the later one.
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.name.c_str(), name) == 0) return layer;
  }
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.type.c_str(), type) == 0) return layer;
  }
  d.layers.emplace_back();
  d.layers.back().type = type;
  d.layers.back().name = name;
  return d.layers.back();
}

namespace {

osc::Page Titled(const char* name, const char* heading, const char* surface) {
  osc::Page page;
  page.name = name;
  page.surface = surface;
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", heading, 200, 120, 400, 40));
  return page;
}

}  // namespace

// The page of that name, which another part of the screens may have made already (its
// gizmos stay), else a new titled page on the layer.
osc::Page& PageOn(osc::Description& d, osc::Layer& layer, const char* name, const char* heading) {
  // The search covers the whole description, so the page found may sit on another layer than the
  // one passed; `heading` then goes unused.
  if (osc::Page* page = FindPage(d, name)) return *page;
  layer.pages.push_back(Titled(name, heading, kMenuBackground));
  return layer.pages.back();
}

namespace {

// A session monitor: drive (asking first over unsaved garage changes), the garage, the next
// session, finishing the session and back to the menus.
std::vector<osc::Gizmo> MonitorButtons() {
  std::vector<osc::Gizmo> page;
  // The rows fall at y = 200, 250, 300, 350 and 400, in the order pushed.
  int y = kMonitorY;
  page.push_back(GameButton("APP_Button_ToRealtimeCheckSetup", "DRIVE", "Drive", kMonitorX, y));
  y += kMonitorStep;
  page.push_back(Button("GARAGE", "Garage", kMonitorX, y, {{"DO_PAGE", kGaragePage}}));
  y += kMonitorStep;
  page.push_back(GameButton("APP_Button_NextSession", "NEXT SESSION", "Next Session", kMonitorX, y));
  y += kMonitorStep;
  page.push_back(GameButton("APP_Button_FinishSession", "FINISH SESSION", "Finish Session", kMonitorX, y));
  y += kMonitorStep;
  page.push_back(GameButton("APP_Button_BackToMainCheckSetup", "BACK TO MAIN", "Back to Main", kMonitorX, y));
  return page;
}

}  // namespace

osc::Page Confirm(const char* name, const char* question, const char* yesType) {
  osc::Page page;
  page.name = name;
  page.surface = kPopupPanel;
  // These targets are the names of the two buttons below, so renaming a button means changing its
  // target too.
  page.enterTarget = "YES";
  page.escTarget = "NO";
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "QUESTION", question, 100, 220, 600, 40));
  page.gizmos.push_back(GameButton(yesType, "YES", "Yes", kYesX, kPopupY));
  page.gizmos.push_back(Button("NO", "No", kNoX, kPopupY, {{"DROP_POPUPS", ""}}));
  return page;
}

void RaceWeekendLayout(osc::Description& d) {
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  // Each gizmo list is filled before the next PageOn call, because adding a page may move the
  // pages already there and leave an older reference dangling.
  std::vector<osc::Gizmo>& menu = PageOn(d, normal, "MAIN MENU", "Vortrek").gizmos;
  menu.push_back(GameButton("APP_Button_Quickrace", "QUICK RACE", "Quick Race", kQuickRaceX, kQuickRaceY));
  menu.push_back(GameButton("APP_Button_GrandPrix", "GRAND PRIX", "Grand Prix", kGrandPrixX, kGrandPrixY));
  menu.push_back(Button("EXIT", "Exit", kExitX, kExitY, {{"DO_PAGE", kExitConfirmPopup}}));

  std::vector<osc::Gizmo>& team = PageOn(d, normal, kTeamDriverPage, "Team and driver").gizmos;
  team.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));
  team.push_back(GameButton("APP_Button_TeamDriver", "CONTINUE", "Continue", kRightX, kRowY));
  std::vector<osc::Gizmo>& circuit = PageOn(d, normal, kSelectCircuitPage, "Circuit").gizmos;
  circuit.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));
  circuit.push_back(GameButton("APP_Button_CircuitSelect", "START", "Start", kRightX, kRowY));
  PageOn(d, normal, kGaragePage, "Garage").gizmos.push_back(
      GameButton("APP_Button_Garage_Exit", "EXIT", "Exit", kRightX, kRowY));
  std::vector<osc::Gizmo>& postRace = PageOn(d, normal, kPostRaceMonitor, "Results").gizmos;
  postRace.push_back(GameButton("APP_Button_PostRaceNavigation", "CONTINUE", "Continue", kRightX, kRowY));
  postRace.push_back(GameButton("APP_Button_BackToMain", "BACK TO MAIN", "Back to Main", kLeftX, kRowY));
  for (const char* name : {kSinglePlayerMonitor, kMonitorPage}) {
    std::vector<osc::Gizmo>& monitor = PageOn(d, normal, name, "Session").gizmos;
    // MonitorButtons builds a fresh set for each page, so its gizmos can be moved out without
    // emptying the other monitor's.
    for (osc::Gizmo& g : MonitorButtons()) monitor.push_back(std::move(g));
  }

  // `normal` is not used from here on, since this call may add a layer and move the existing ones.
  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  modal.pages.push_back(Confirm(kDriveConfirmPopup, "Drive without saving the setup?", "APP_Button_ToRealtime"));
  modal.pages.push_back(Confirm(kBackToMainConfirmPopup, "Leave without saving the setup?", "APP_Button_BackToMain"));
  modal.pages.push_back(Confirm(kExitConfirmPopup, "Exit the game?", "APP_Button_ExitGame"));
}

}  // namespace demo_front_end
