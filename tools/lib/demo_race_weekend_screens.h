// The race weekend's screens in the demo front end: MAIN MENU's Quick Race, Grand Prix and
// Exit buttons, the team-and-driver and circuit pages, the session monitors, the garage, the
// post-race monitor and the confirmation popups, each button the game's own button type
// where the game acts on its click.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kTeamDriverPage[] = "TEAMDRIVERPAGE";
inline constexpr const char kSelectCircuitPage[] = "SELECTCIRCUITPAGE";
inline constexpr const char kSinglePlayerMonitor[] = "2003_SLPLYR_MONITOR";
inline constexpr const char kMonitorPage[] = "MONITORPAGE";
inline constexpr const char kGaragePage[] = "BASIC GARAGE";
inline constexpr const char kPostRaceMonitor[] = "POST RACE MONITOR";
inline constexpr const char kDriveConfirmPopup[] = "TOREALTIMESETUPCONFIRM";
inline constexpr const char kBackToMainConfirmPopup[] = "BACKTOMAINSETUPCONFIRM";
inline constexpr const char kExitConfirmPopup[] = "EXIT CONFIRM";

// Button corners (virtual screen). MAIN MENU: Quick Race and Grand Prix beside Options,
// Exit below Quit.
inline constexpr int kQuickRaceX = 176, kQuickRaceY = 300;
inline constexpr int kGrandPrixX = 496, kGrandPrixY = 300;
inline constexpr int kExitX = 336, kExitY = 350;
// The pages' bottom row: Back on the left, Continue or Start on the right.
inline constexpr int kRowY = 530;
inline constexpr int kLeftX = 96, kRightX = 576;
// The monitors' column: Drive, Garage, Next Session, Finish Session, Back to Main.
inline constexpr int kMonitorX = 336, kMonitorY = 200, kMonitorStep = 50;
// The popups' Yes and No.
inline constexpr int kYesX = 256, kNoX = 416, kPopupY = 320;

// A menu button of one of the game's button types acting on its release (an empty action
// list is left out).
osc::Gizmo GameButton(const char* type, const char* name, const char* caption, int x, int y,
                      std::vector<std::pair<std::string, std::string>> release = {});
// The layer of that name, else the first of that type, else a new one.
osc::Layer& LayerOfType(osc::Description& d, const char* type, const char* name);
// The page of that name, which another part of the screens may have made already (its
// gizmos stay), else a new page on the layer with the menu background and the heading.
osc::Page& PageOn(osc::Description& d, osc::Layer& layer, const char* name, const char* heading);
// A popup page: the question, Yes (a button of `yesType`, Enter) and No (drops the popups,
// Escape).
osc::Page Confirm(const char* name, const char* question, const char* yesType);

// Adds the pages and their buttons to the description; a page that is there already (MAIN
// MENU, the circuit page of the option screens) keeps its gizmos and gains the buttons.
void RaceWeekendLayout(osc::Description& layout);

}  // namespace demo_front_end
