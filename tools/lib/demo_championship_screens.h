// The championship in the demo: its pages in the front end (MAIN MENU's Championship, the
// championship's main page with the calendar, the field and the player's record, the warning
// before a running season is replaced, the next race, the standings before and after a race,
// the championship's session monitor and the season's summary), the demo cars' makes, the
// oval's race date and the cars' icons in the options archive for the season's field list.
#pragma once

#include <string>

#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_championship {

inline constexpr const char kMainPage[] = "CHAMPIONSHIP MAIN";
inline constexpr const char kNewSeasonWarning[] = "CHAMPIONSHIP START NEW SEASON WANING";
inline constexpr const char kResumePage[] = "CH_RESUME";
inline constexpr const char kMonitorPage[] = "2003_CHAMPIONSHIP_MONITOR_(P)";
inline constexpr const char kPreRaceDrivers[] = "CH_PRERACE DRIVER STANDINGS";
inline constexpr const char kPreRaceMakes[] = "CH_PRERACE CONSTRUCTOR STANDINGS";
inline constexpr const char kPostRaceDrivers[] = "CH_POSTRACE DRIVER STANDINGS";
inline constexpr const char kPostRaceMakes[] = "CH_POSTRACE CONSTRUCTOR STANDINGS";
inline constexpr const char kSeasonSummary[] = "CH_END SEASON SUMMARY";
inline constexpr const char kDeleteConfirm[] = "CH_DELETE CONFIRM";
// The list look of the championship's pages: the rows' fonts only, no background, so that
// several lists share a page.
inline constexpr const char kListSet[] = "CH_LIST";

// Button corners. MAIN MENU's Championship below Quick Race; the pages' bottom row.
inline constexpr int kChampionshipX = 176, kChampionshipY = 350;
inline constexpr int kRowY = 530;
inline constexpr int kNewSeasonX = 16, kResumeX = 176, kDeleteX = 336, kBackX = 656;
inline constexpr int kContinueX = 576, kLeftX = 96;
// The championship monitor's column.
inline constexpr int kMonitorX = 336, kMonitorY = 200, kMonitorStep = 50;
// The post-race monitor's way to the championship's standings (shown in the championship).
inline constexpr int kPostRaceStandingsX = 336, kPostRaceStandingsY = 470;

// The pages and buttons, added after the race weekend's (MAIN MENU and the POST RACE MONITOR
// exist then and gain a button each).
void ChampionshipLayout(osc::Description& layout);
// The race display's car icons, by the same names ("Car03icon.tga"), into the options
// archive for the season's field list; false when one could not be written.
bool ChampionshipPictures(MasWriter& archive);

// The make of a demo team's cars: "Tarsk" for "Apex", "Orvel" for "Bolt", "" for others.
const char* MakeOfTeam(const char* team);
// The ".veh" line naming it ("Manufacturer=\"Tarsk\"\n"); "" for a team without a make.
std::string ManufacturerLine(const char* team);
// The oval's season-race keys the championship reads beyond the race weekend's: its date.
std::string OvalSeasonKeys();

}  // namespace demo_championship
