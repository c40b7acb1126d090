// The demo installation's championship on the headless front end: what the generator wrote
// for it read back (the pages, the cars' makes, the oval's date, the car icons in the options
// archive), and a season begun with the mouse from MAIN MENU to the start of its first race,
// with the warning before a running season is replaced.
#include <gtest/gtest.h>

#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/championship_lists.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace dfe = demo_front_end;
namespace dch = demo_championship;

// The demo's season, tracks and cars loaded as the game loads them; put back afterwards.
class DemoChampionship : public screens_test::FrontEndPasses {
 protected:
  DemoChampionship() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    savedScenes_ = GetSceneList();
    savedVehicles_ = GetVehicleList();
    GetGameDatabase().Clear();
    ASSERT_TRUE(GetGameDatabase().Load(VORTREK_DEMO_PATH("/Season04/game.gdb")));
    ASSERT_GT(GetSceneList().LoadFrom(VORTREK_DEMO_PATH("/Tracks/")), 0);
    ASSERT_GT(GetVehicleList().LoadFrom(VORTREK_DEMO_PATH("/Vehicles/")), 0);
    FrontEndPasses::SetUp();
  }
  void TearDown() override {
    for (int slot = 0; slot < DynMan::kListSize; ++slot) GetDynMan().GetSlotById(slot)->GetStatus() = VehicleStatus();
    GetGame().SetSession(0);
    FrontEndPasses::TearDown();
    GetPlayerFile().GetCareerHistory().Clear();
    GetGameDatabase().Clear();
    GetSceneList() = savedScenes_;
    GetVehicleList() = savedVehicles_;
  }
  template <typename T>
  static T* Unique(int index) {
    return dynamic_cast<T*>(GetFrontEndManager()->GetUniqueGizmo(index));
  }

  SceneList savedScenes_;
  VehicleList savedVehicles_;
};

TEST_F(DemoChampionship, TheDemoHoldsTheChampionshipsPagesMakesDateAndIcons) {
  char date[32] = {};
  EXPECT_EQ(GameDatabase::GetSeasonRaceValue(date, sizeof date, "Date", "Oval"), 0);
  EXPECT_STREQ(date, "Jun 14");
  // Every race car carries its team's make.
  int made = 0;
  for (int i = 0; i < GetVehicleList().GetCount(); ++i) {
    const VehicleDefinition* car = GetVehicleList().GetDefinition(i);
    const std::string make = dch::MakeOfTeam(car->team);
    EXPECT_EQ(make, car->manufacturer) << car->filePath;
    made += make.empty() ? 0 : 1;
  }
  EXPECT_EQ(made, demo_drivers::kDriverCount);

  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* m = GetFrontEndManager();
  for (const char* page : {dch::kMainPage, dch::kNewSeasonWarning, dch::kResumePage, dch::kMonitorPage,
                           dch::kPreRaceDrivers, dch::kPreRaceMakes, dch::kPostRaceDrivers, dch::kPostRaceMakes,
                           dch::kSeasonSummary, dch::kDeleteConfirm}) {
    EXPECT_NE(m->FindPage(page), nullptr) << page;
  }
  // The four standings lists and the event choice exist once each, as the championship's.
  for (int unique : {16, 17, 18, 19}) EXPECT_NE(Unique<ChampionshipStandingsList>(unique), nullptr) << unique;
  ASSERT_NE(Unique<SeasonEventScrollBox>(3), nullptr);
  // The race display's icon names find the icons in the options archive.
  for (const char* icon : {"Car03icon.tga", "Car55icon.tga"}) {
    EXPECT_NE(m->LoadSurface(icon, false, true, true), nullptr) << icon;
  }
}

TEST_F(DemoChampionship, ASeasonBegunFromMainMenuAndTheWarningOverARunningOne) {
  CareerHistory& history = GetPlayerFile().GetCareerHistory();
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  history.Clear();
  ClickDemoButton(dch::kChampionshipX, dch::kChampionshipY);
  ASSERT_EQ(CurrentPage(), dch::kMainPage);
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 4);
  // The calendar a new season runs: the demo's one race.
  SeasonEventScrollBox* events = Unique<SeasonEventScrollBox>(3);
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->ItemCount(), 1);
  EXPECT_EQ(events->GetItem(0)->GetText(), "Vortrek Demo 200");

  // No season under way: New Season goes on to the car, whose Continue starts the season.
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dfe::kTeamDriverPage);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kResumePage);
  const Season* season = history.GetCurrentSeason();
  ASSERT_NE(season, nullptr);
  EXPECT_EQ(season->GetStatus(), Season::kStatusRunning);
  EXPECT_EQ(season->GetCurrentRace(), 0);
  EXPECT_EQ(championship::NextRaceEventName(history), "Vortrek Demo 200");

  // Back on the main page, New Season over the running season shows the warning first.
  ClickDemoButton(dfe::kLeftX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kMainPage);
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kNewSeasonWarning);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dfe::kTeamDriverPage);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kResumePage);
  EXPECT_EQ(history.GetSeasonCount(), 1) << "the running season was given up for the new one";

  // The standings before the race: every entrant on 0 points, then the makes; Start begins
  // the race's session.
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceDrivers);
  ChampionshipStandingsList* drivers = Unique<ChampionshipStandingsList>(16);
  ASSERT_NE(drivers, nullptr);
  EXPECT_EQ(drivers->RowCount(), 1 + history.GetCurrentSeason()->CountActiveOpponents());
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceMakes);
  ChampionshipStandingsList* makes = Unique<ChampionshipStandingsList>(18);
  ASSERT_NE(makes, nullptr);
  EXPECT_GE(makes->RowCount(), 1);
  EXPECT_EQ(ClickDemoButton(dch::kContinueX, dch::kRowY), 1);
  EXPECT_TRUE(Called("Options::ShowSessionMonitor"));
}

// The season's one race started from the front end, its result set on the cars as the race
// would leave them (slot n finishes n + 1), then followed from the post-race monitor: the
// championship's monitor records the race, the standings after it list the result, and the
// season, over after the demo's one race, ends on the main page and in its summary.
TEST_F(DemoChampionship, TheRacesResultReachesTheStandingsAndTheSeasonEnds) {
  CareerHistory& history = GetPlayerFile().GetCareerHistory();
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  history.Clear();
  ClickDemoButton(dch::kChampionshipX, dch::kChampionshipY);
  ClickDemoButton(dch::kNewSeasonX, dch::kRowY);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPreRaceMakes);
  ASSERT_EQ(ClickDemoButton(dch::kContinueX, dch::kRowY), 1);
  Season& season = *history.GetCurrentSeason();
  const int field = 1 + season.CountActiveOpponents();
  ASSERT_GE(field, 2);

  // The race run: every car over the line, slot n in place n + 1.
  GetGame().SetSession(Season::kRace);
  GetPlayerFile().game.raceSession.Set(Season::kRace);
  season.SetRaceSession(Season::kRace);
  for (int slot = 0; slot < field; ++slot) {
    VehicleStatus& status = GetDynMan().GetSlotById(slot)->GetStatus();
    status.SetPlace(slot + 1);
    status.finishState = 1;
  }
  // The race's end shows the shared post-race monitor; in the championship its Standings
  // leads to the championship's monitor, whose Standings records the race.
  GetFrontEndManager()->GoToPage(dfe::kPostRaceMonitor, false);
  Pass(1);
  ClickDemoButton(dch::kPostRaceStandingsX, dch::kPostRaceStandingsY);
  ASSERT_EQ(CurrentPage(), dch::kMonitorPage);
  ClickDemoButton(dch::kMonitorX, dch::kMonitorY + 3 * dch::kMonitorStep);
  ASSERT_EQ(CurrentPage(), dch::kPostRaceDrivers);
  EXPECT_EQ(season.GetStatus(), Season::kStatusFinished);
  ChampionshipStandingsList* drivers = Unique<ChampionshipStandingsList>(17);
  ASSERT_NE(drivers, nullptr);
  ASSERT_EQ(drivers->RowCount(), field);
  // The winner takes the first place's points and the bonus of the most laps led.
  EXPECT_EQ(std::string(drivers->GetChildText(0)), "1\t" + season.GetOpponent(0)->name + "\t185");
  EXPECT_EQ(std::string(drivers->GetChildText(field - 1)).rfind(std::to_string(field) + "\t" +
                                                                 season.GetPlayerEntrant()->name + "\t", 0),
            0u);

  ClickDemoButton(dch::kContinueX, dch::kRowY);
  ASSERT_EQ(CurrentPage(), dch::kPostRaceMakes);
  ChampionshipStandingsList* makes = Unique<ChampionshipStandingsList>(19);
  ASSERT_NE(makes, nullptr);
  EXPECT_EQ(makes->GetScope(), StandingsList::kThisRace);
  ASSERT_EQ(makes->RowCount(), 2) << "Tarsk and Orvel";
  EXPECT_EQ(std::string(makes->GetChildText(0)).rfind("1\t", 0), 0u);
  // The season is over: its last advance goes to the main page.
  ClickDemoButton(dch::kContinueX, dch::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kMainPage);
  EXPECT_EQ(championship::NextRaceEventName(history), "");

  // The post-race monitor's Continue after the season's last race shows its summary.
  GetFrontEndManager()->GoToPage(dfe::kPostRaceMonitor, false);
  Pass(1);
  GetGame().SetSession(0);
  ClickDemoButton(dfe::kRightX, dfe::kRowY);
  EXPECT_EQ(CurrentPage(), dch::kSeasonSummary);
}

}  // namespace
